curl http://127.0.0.1:PORT/oauth/token \
  --data-urlencode 'grant_type=password' \
  --data-urlencode 'username=ann@example.com' \
  --data-urlencode 'password=p@ss w0rd!' \
  --data-urlencode 'client_id=cli'

curl --request POST \
  --url 'http://127.0.0.1:PORT/oauth/token' \
  --header 'content-type: application/x-www-form-urlencoded' \
  --data grant_type=refresh_token \
  --data 'client_id=YOUR_CLIENT_ID' \
  --data refresh_token=v1.MRrT_refresh

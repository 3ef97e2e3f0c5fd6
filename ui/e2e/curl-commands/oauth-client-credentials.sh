curl --request POST \
  --url 'http://127.0.0.1:PORT/oauth/token' \
  --header 'content-type: application/x-www-form-urlencoded' \
  --data grant_type=client_credentials \
  --data client_id=YOUR_CLIENT_ID \
  --data client_secret=YOUR_CLIENT_SECRET \
  --data audience=https%3A%2F%2Fapi.example.com%2F

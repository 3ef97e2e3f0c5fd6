curl 'http://127.0.0.1:PORT/api/items' \
  -X 'OPTIONS' \
  -H 'access-control-request-method: POST' \
  -H 'origin: https://app.example.com' \
  --compressed

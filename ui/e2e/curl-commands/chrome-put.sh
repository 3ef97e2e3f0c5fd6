curl 'http://127.0.0.1:PORT/api/items/42' \
  -X 'PUT' \
  -H 'content-type: application/json' \
  --data-raw '{"name":"widget","price":9.5}' \
  --compressed

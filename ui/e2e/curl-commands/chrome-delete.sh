curl 'http://127.0.0.1:PORT/api/items/42' \
  -X 'DELETE' \
  -H 'authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig' \
  --compressed

curl 'http://127.0.0.1:PORT/paths' \
  -H 'content-type: application/json' \
  --data-raw '{"dir":"C:\\\\Temp","q":"say \"hi\""}'

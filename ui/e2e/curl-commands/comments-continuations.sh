# Create an item, then read it back.
# Needs a running server.
curl -X POST 'http://127.0.0.1:PORT/items' \
  -H 'Content-Type: application/json' \
  -d '{"name":"widget"}'   # the body is JSON
# done

curl 'http://127.0.0.1:PORT/graphql' \
  -H 'accept: */*' \
  -H 'content-type: application/json' \
  -H 'origin: https://app.example.com' \
  -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36' \
  --data-raw '{"operationName":"Search","variables":{"q":"php","first":10},"query":"query Search($q: String) { search(q: $q) { id } }"}' \
  --compressed

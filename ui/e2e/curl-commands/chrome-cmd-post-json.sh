curl 'http://127.0.0.1:PORT/api/people' \
  -H 'content-type: application/json' \
  --data-raw '{"name":"Ann O'"'"'Neil","tags":["a","b c"],"ok":true}' \
  --compressed

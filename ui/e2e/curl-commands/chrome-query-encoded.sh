curl 'http://127.0.0.1:PORT/api/cities?city%5Bid%5D=0&q=caf%C3%A9&page=2' \
  -H 'accept: application/json' \
  --compressed

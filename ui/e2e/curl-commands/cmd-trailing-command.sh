# copied from the network panel
curl 'http://127.0.0.1:PORT/status' \
  -H 'accept: application/json' \
  --compressed && echo done

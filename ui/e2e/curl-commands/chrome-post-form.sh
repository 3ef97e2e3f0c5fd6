curl 'http://127.0.0.1:PORT/login' \
  -H 'content-type: application/x-www-form-urlencoded' \
  -H 'origin: https://www.example.com' \
  --data-raw 'username=ann&password=two+words&next=%2Fhome' \
  --compressed

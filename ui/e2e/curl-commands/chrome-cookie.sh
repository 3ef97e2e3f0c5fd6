curl 'http://127.0.0.1:PORT/account' \
  -H 'accept: text/html' \
  -b 'session_id=3f9c2a; theme=dark; consent=yes' \
  -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36' \
  --compressed

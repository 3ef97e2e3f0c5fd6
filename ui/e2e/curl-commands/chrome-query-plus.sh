curl 'http://127.0.0.1:PORT/search?q=hello+world&oq=hello&sourceid=chrome&ie=UTF-8' \
  -H 'accept: text/html' \
  --compressed

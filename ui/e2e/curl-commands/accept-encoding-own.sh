curl --compressed -H 'Accept-Encoding: gzip' http://127.0.0.1:PORT/gz

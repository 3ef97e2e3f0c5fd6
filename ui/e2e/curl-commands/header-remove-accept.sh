curl -H 'Accept:' http://127.0.0.1:PORT/no-accept

curl -H 'Content-Type:' -d 'a=1' http://127.0.0.1:PORT/no-type

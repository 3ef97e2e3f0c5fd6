curl -d 'a=1' -X PUT http://127.0.0.1:PORT/put

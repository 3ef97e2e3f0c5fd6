curl -H 'Content-Type: application/json; charset=utf-8' --data-raw '{"name":"Zoë","emoji":"🎉"}' http://127.0.0.1:PORT/utf8

curl --data-urlencode 'msg=hello world & more' --data-urlencode '=raw value' --data-urlencode 'plain*text' http://127.0.0.1:PORT/enc

curl 127.0.0.1:PORT/plain?a=1

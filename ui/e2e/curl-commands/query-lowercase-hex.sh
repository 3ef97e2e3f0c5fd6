curl 'http://127.0.0.1:PORT/files?name=a%2fb'

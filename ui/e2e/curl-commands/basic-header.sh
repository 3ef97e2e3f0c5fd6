curl -H 'Authorization: Basic YWxhZGRpbjpvcGVuc2VzYW1l' http://127.0.0.1:PORT/basic

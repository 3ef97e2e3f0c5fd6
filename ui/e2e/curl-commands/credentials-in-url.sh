curl 'http://user:pa%20ss@127.0.0.1:PORT/userinfo'

curl 'http://127.0.0.1:PORT/docs?page=3#section-2'

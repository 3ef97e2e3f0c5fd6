curl --url-query 'a=b c' --url-query '+x=%41' 'http://127.0.0.1:PORT/uq?k=1'

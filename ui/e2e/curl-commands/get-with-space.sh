curl -G --data-urlencode 'q=search term' http://127.0.0.1:PORT/search

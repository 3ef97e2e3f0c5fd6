curl -G -d 'q=search' --data-urlencode 'lang=en-GB' http://127.0.0.1:PORT/search

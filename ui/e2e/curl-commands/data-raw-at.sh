curl --data-raw '@handle says hi' -H 'Content-Type: text/plain' http://127.0.0.1:PORT/at

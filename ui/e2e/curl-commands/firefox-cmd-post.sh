curl 'http://127.0.0.1:PORT/api/orders' -X POST -H 'Content-Type: application/json' -H 'Accept: application/json' --data-raw '{"item":"mug","qty":2}'

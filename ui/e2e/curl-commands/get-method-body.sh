curl -X GET -H 'Content-Type: application/json' -d '{"query":{"term":{"user":"kimchy"}}}' http://127.0.0.1:PORT/es/_search

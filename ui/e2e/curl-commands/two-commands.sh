curl -s http://127.0.0.1:PORT/first -H 'X-Step: 1'
curl -s http://127.0.0.1:PORT/second -H 'X-Step: 2'

curl -v -i http://127.0.0.1:PORT/verbose

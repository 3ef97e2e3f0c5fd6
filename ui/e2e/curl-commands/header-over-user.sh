curl -u ann:pw -H 'Authorization: Token abc123' http://127.0.0.1:PORT/token

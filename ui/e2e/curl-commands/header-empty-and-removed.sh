curl -H 'X-Empty;' -H 'X-Gone:' -H 'X-Kept: yes' http://127.0.0.1:PORT/headers

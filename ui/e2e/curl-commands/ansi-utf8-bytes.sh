curl -H 'Content-Type: text/plain' --data-raw $'caf\xc3\xa9 \u00fcber' http://127.0.0.1:PORT/bytes

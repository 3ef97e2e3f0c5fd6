curl --data-binary $'line1\nline2\n' -H 'Content-Type: text/csv' http://127.0.0.1:PORT/csv

curl -s http://127.0.0.1:PORT/quiet 2>/dev/null > /dev/null

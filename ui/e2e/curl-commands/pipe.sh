curl -s http://127.0.0.1:PORT/data.json -H 'Accept: application/json' | cat > /dev/null

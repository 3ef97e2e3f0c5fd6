curl -r 0-499 -o /dev/null http://127.0.0.1:PORT/files/big.bin

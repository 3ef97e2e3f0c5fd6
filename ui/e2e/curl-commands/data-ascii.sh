curl --data-ascii 'k=v' http://127.0.0.1:PORT/ascii

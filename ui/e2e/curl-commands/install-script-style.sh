curl -fsSL http://127.0.0.1:PORT/install.sh -o /dev/null

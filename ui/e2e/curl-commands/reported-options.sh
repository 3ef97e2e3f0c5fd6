curl -k --connect-timeout 5 --max-time 10 --retry 2 --noproxy '*' http://127.0.0.1:PORT/reported

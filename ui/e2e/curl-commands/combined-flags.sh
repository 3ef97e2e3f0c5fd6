curl -sSfL -X POST -H 'X-Mode: fast' http://127.0.0.1:PORT/run -d 'go=1'

curl http://127.0.0.1:PORT/a -H 'X-Which: a' --next -X POST -d x=1 http://127.0.0.1:PORT/b

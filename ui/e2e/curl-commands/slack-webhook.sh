curl -X POST -H 'Content-type: application/json' --data '{"text":"Hello, World!"}' http://127.0.0.1:PORT/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX

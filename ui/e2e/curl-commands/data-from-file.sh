curl -X POST -H 'Content-Type: application/json' -d @body.json http://127.0.0.1:PORT/api/import

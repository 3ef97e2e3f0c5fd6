curl --json '{"a":' --json '1}' -H 'Accept: application/vnd.api+json' http://127.0.0.1:PORT/api/pieces

curl --url http://127.0.0.1:PORT/things/9 -X PATCH -H 'Content-Type: application/merge-patch+json' -d '{"done":true}'

curl -H 'X-Tag: one' -H 'X-Tag: two' -H 'x-tag: three' http://127.0.0.1:PORT/tags

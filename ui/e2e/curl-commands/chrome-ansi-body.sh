curl 'http://127.0.0.1:PORT/notes' \
  -H 'content-type: application/json' \
  --data-raw $'{"text":"line one\\nline two","quote":"it\'s","bang":"wow\u0021","raw":"a\nb"}' \
  --compressed

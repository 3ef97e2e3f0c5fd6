curl 'http://127.0.0.1:PORT/graphql' \
  -H 'content-type: application/json' \
  --data-raw $'{"query":"query {\\n  viewer {\\n    login\\n  }\\n}","variables":{}}' \
  --compressed

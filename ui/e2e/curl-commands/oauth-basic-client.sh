curl -X POST http://127.0.0.1:PORT/oauth2/token \
  -u 'my-client:my-secret' \
  -d grant_type=client_credentials \
  -d scope='read write'

curl --request POST \
  --url http://127.0.0.1:PORT/v3/mail/send \
  --header 'Authorization: Bearer SG.xxxxxxxx.yyyyyyyy' \
  --header 'Content-Type: application/json' \
  --data '{"personalizations": [{"to": [{"email": "john.doe@example.com"}]}],"from": {"email": "sam.smith@example.com"},"subject": "Hello, World!","content": [{"type": "text/plain", "value": "Heya!"}]}'

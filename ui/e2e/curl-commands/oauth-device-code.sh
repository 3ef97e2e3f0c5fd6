curl -X POST 'http://127.0.0.1:PORT/oauth/device/code' -H 'Content-Type: application/x-www-form-urlencoded' -d 'client_id=abc&scope=openid%20profile'

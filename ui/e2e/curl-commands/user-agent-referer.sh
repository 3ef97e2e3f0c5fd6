curl -A 'MyApp/1.0 (+https://example.com)' -e 'https://ref.example/page' http://127.0.0.1:PORT/ua

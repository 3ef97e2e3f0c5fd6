curl -sX PUT http://127.0.0.1:PORT/things/7 -d 'name=seven'

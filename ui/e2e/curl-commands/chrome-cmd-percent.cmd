curl ^"http://127.0.0.1:PORT/wiki/Caf%^C3%^A9?title=a%^20b^" ^
  -H ^"content-type: application/x-www-form-urlencoded^" ^
  --data-raw ^"q=100%^25^&note=50%^ off^" ^
  --compressed

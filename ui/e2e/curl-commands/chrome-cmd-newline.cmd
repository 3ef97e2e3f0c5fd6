curl ^"http://127.0.0.1:PORT/notes^" ^
  -H ^"content-type: text/plain^" ^
  --data-raw ^"first line^

second line^

^" ^
  --compressed

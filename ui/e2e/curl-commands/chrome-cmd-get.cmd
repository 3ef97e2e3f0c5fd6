curl ^"http://127.0.0.1:PORT/search?q=a^&lang=en^" ^
  -H ^"accept: text/html,application/xhtml+xml^" ^
  -H ^"sec-ch-ua: ^\^"Chromium^\^";v=^\^"120^\^"^" ^
  -H ^"user-agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64)^" ^
  --compressed

curl -b 'a=1' --cookie 'b=2; c=3' http://127.0.0.1:PORT/cookies

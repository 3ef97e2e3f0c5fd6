curl -s --user 'api:key-3ax6xnjp29jd6fds4gc373sgvjxteol0' \
  http://127.0.0.1:PORT/v3/sandbox.mailgun.org/messages \
  -F from='Excited User <mailgun@sandbox.mailgun.org>' \
  -F to=bar@example.com \
  -F subject='Hello' \
  -F text='Testing some Mailgun awesomeness!'

curl -X POST "http://127.0.0.1:PORT/2010-04-01/Accounts/AC1234567890abcdef/Messages.json" \
--data-urlencode "Body=Hi there from Twilio" \
--data-urlencode "From=+15017122661" \
--data-urlencode "To=+15558675310" \
-u AC1234567890abcdef:your_auth_token

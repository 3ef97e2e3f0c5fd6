curl --ntlm -u 'DOMAIN\\user:pass' http://127.0.0.1:PORT/intranet

curl --digest -u admin:admin http://127.0.0.1:PORT/digest-protected

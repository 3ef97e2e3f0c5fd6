curl -u 'alice:s3cr3t:with:colons' http://127.0.0.1:PORT/private

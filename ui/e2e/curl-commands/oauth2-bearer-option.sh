curl --oauth2-bearer mF_9.B5f-4.1JqM http://127.0.0.1:PORT/resource

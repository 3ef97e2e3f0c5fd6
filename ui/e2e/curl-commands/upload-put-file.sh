curl -T notes.txt http://127.0.0.1:PORT/dav/notes.txt

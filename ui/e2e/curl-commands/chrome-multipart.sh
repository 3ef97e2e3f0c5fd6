curl 'http://127.0.0.1:PORT/upload' \
  -H 'accept: */*' \
  -H 'content-type: multipart/form-data; boundary=----WebKitFormBoundaryq8Ah0Xr3sZpT' \
  --data-raw $'------WebKitFormBoundaryq8Ah0Xr3sZpT\r\nContent-Disposition: form-data; name="title"\r\n\r\nhello world\r\n------WebKitFormBoundaryq8Ah0Xr3sZpT\r\nContent-Disposition: form-data; name="file"; filename="a.txt"\r\nContent-Type: text/plain\r\n\r\n\r\n------WebKitFormBoundaryq8Ah0Xr3sZpT--\r\n' \
  --compressed

curl -F "image=@photo.jpg" -F "caption=Holiday" http://127.0.0.1:PORT/api/photos

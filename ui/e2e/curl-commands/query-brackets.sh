curl -g 'http://127.0.0.1:PORT/items?filter[status]=active&sort=-created_at&fields=id,name'

curl http://127.0.0.1:PORT/v1/customers -u rk_live_51H8abc:

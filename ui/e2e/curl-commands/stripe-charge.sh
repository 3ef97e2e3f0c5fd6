curl http://127.0.0.1:PORT/v1/charges \
  -u sk_test_4eC39HqLyjWDarjtT1zdp7dc: \
  -d amount=2000 \
  -d currency=usd \
  -d source=tok_visa \
  -d "metadata[order_id]=6735" \
  -d description="My First Test Charge (created for API docs)"

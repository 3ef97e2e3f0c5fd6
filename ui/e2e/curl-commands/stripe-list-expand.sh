curl -G http://127.0.0.1:PORT/v1/charges \
  -u sk_test_4eC39HqLyjWDarjtT1zdp7dc: \
  -d limit=3 \
  -d "expand[]=data.customer"

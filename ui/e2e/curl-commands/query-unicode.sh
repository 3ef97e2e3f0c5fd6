curl 'http://127.0.0.1:PORT/search?q=%E2%9C%93&path=a%2Fb&empty='

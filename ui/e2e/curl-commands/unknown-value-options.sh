curl --trace-ascii trace.log -w '%{http_code}\n' -o /dev/null --limit-rate 1M http://127.0.0.1:PORT/traced

curl --json '{"tool": "curl", "ok": true}' http://127.0.0.1:PORT/api/tools

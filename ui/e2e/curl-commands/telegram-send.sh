curl -s -X POST http://127.0.0.1:PORT/bot123456:ABC-DEF1234ghIkl/sendMessage -d chat_id=123456789 -d text="Hello World"

# Serves a folder (the page's dist/) on 127.0.0.1 with the two headers that
# make the page cross-origin isolated, which its threads' shared memory
# needs:
#   python3 serve.py DIR [PORT [plain]]
# PORT 0 (the default) takes a free one. Prints "http://127.0.0.1:PORT/"
# once it listens. "plain" leaves the headers out, as a careless host would
# (the end-to-end test checks what the page says then).
import functools, http.server, sys

class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript'}

    def end_headers(self):
        if not plain:
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, *args):
        pass

folder = sys.argv[1]
port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
plain = len(sys.argv) > 3 and sys.argv[3] == 'plain'
server = http.server.ThreadingHTTPServer(('127.0.0.1', port), functools.partial(Handler, directory=folder))
print('http://127.0.0.1:%d/' % server.server_address[1], flush=True)
server.serve_forever()

#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 as the pages want a host to serve them:
compressed (gzip, when the browser takes it) and cross-origin isolated
(the Cross-Origin-Opener-Policy and -Embedder-Policy headers), so that
the studio may share memory between threads.
    serve.py FOLDER PORT"""
import gzip
import http.server
import io
import os
import sys
from functools import lru_cache, partial

COMPRESSED = {".html", ".js", ".css", ".wasm", ".json", ".md", ".txt", ".svg", ".QAV", ".toml", ".tests"}


@lru_cache(maxsize=256)
def gzipped(path, modified):
    with open(path, "rb") as file:
        return gzip.compress(file.read(), compresslevel=9)


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".QAV": "application/octet-stream",
    }

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        suffix = path[path.rfind("."):] if "." in path else ""
        takes_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        if not takes_gzip or suffix not in COMPRESSED:
            return super().send_head()
        try:
            if os.path.isdir(path):
                return super().send_head()
            body = gzipped(path, os.stat(path).st_mtime_ns)
        except OSError:
            return super().send_head()
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        return io.BytesIO(body)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: serve.py FOLDER PORT")
    folder, port = sys.argv[1], int(sys.argv[2])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), partial(Handler, directory=folder))
    print(f"serve.py: serving {folder} at http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

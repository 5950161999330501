#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 as a static host does: each file with its
type, and in its place the copy the build compressed beside it (FILE.br,
FILE.gz) to a browser whose Accept-Encoding takes it, with Content-Encoding
and Vary: Accept-Encoding.

    scripts/serve.py DIR PORT      (PORT 0: a free one)

Prints the address it serves at once it listens."""
import http.server
import os
import sys

# The encodings tried, best first, with the suffix of their copies.
ENCODINGS = [('br', '.br'), ('gzip', '.gz')]


def accepted(header):
    """The encodings an Accept-Encoding header takes (q=0 refuses one)."""
    taken = set()
    for part in (header or '').split(','):
        name, _, params = part.strip().partition(';')
        quality = 1.0
        for param in params.split(';'):
            key, _, value = param.strip().partition('=')
            if key == 'q':
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        if name and quality > 0:
            taken.add(name.strip().lower())
    return taken


class Handler(http.server.SimpleHTTPRequestHandler):
    # Kept-alive connections, as a browser gets from a static host.
    protocol_version = 'HTTP/1.1'

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split('?')[0].endswith('/'):
            path = os.path.join(path, 'index.html')
        if os.path.isfile(path):
            taken = accepted(self.headers.get('Accept-Encoding'))
            for encoding, suffix in ENCODINGS:
                if (encoding in taken or '*' in taken) and os.path.isfile(path + suffix):
                    return self.send_copy(path, path + suffix, encoding)
        return super().send_head()

    def send_copy(self, path, copy, encoding):
        body = open(copy, 'rb')
        try:
            size = os.fstat(body.fileno()).st_size
            self.send_response(200)
            self.send_header('Content-Type', self.guess_type(path))
            self.send_header('Content-Encoding', encoding)
            self.send_header('Content-Length', str(size))
            self.send_header('Last-Modified', self.date_time_string(os.path.getmtime(path)))
            self.end_headers()
            return body
        except BaseException:
            body.close()
            raise

    def end_headers(self):
        # Any answer may differ by the encoding asked for.
        self.send_header('Vary', 'Accept-Encoding')
        super().end_headers()


Handler.extensions_map = {**Handler.extensions_map, '.wasm': 'application/wasm',
                          '.webmanifest': 'application/manifest+json', '.js': 'text/javascript'}


def main():
    site, port = sys.argv[1], int(sys.argv[2])
    handler = lambda *args: Handler(*args, directory=site)
    with http.server.ThreadingHTTPServer(('127.0.0.1', port), handler) as server:
        print(f'crt16: serving {site} at http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C stops)',
              flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == '__main__':
    main()

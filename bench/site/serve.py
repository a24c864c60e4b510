#!/usr/bin/env python3
"""Serves the crawl benchmark's three loopback hosts until killed.

  site    127.0.0.1:SITE     the folder written by make_site.py
  engine  127.0.0.1:ENGINE   a search engine: "/search?q=%22...%22" answers a
                             result page whose one "q=related:" link names the
                             site's index; its other links must not be followed
  other   127.0.0.1:OTHER and 127.0.0.2:OTHER
                             the host the site links to but a crawl must never
                             request; it answers a page all the same, so a
                             request shows in the log rather than as a refusal

Every request is logged as "ROLE HOST PATH", one a line, to LOG.

Usage: serve.py DIR SITE ENGINE OTHER LOG
"""
import functools
import http.server
import sys
import threading


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    root, site, engine, other, log_path = sys.argv[1], *map(int, sys.argv[2:5]), sys.argv[5]
    log = open(log_path, "a", buffering=1)
    lock = threading.Lock()

    class Logged(http.server.SimpleHTTPRequestHandler):
        role = "site"

        def log_message(self, *args):
            pass

        def parse_request(self):
            ok = super().parse_request()
            if ok:
                with lock:
                    log.write("%s %s %s\n" % (self.role, self.headers.get("Host", "-"), self.path))
            return ok

        def answer(self, status, body):
            data = body.encode("latin-1")
            self.send_response(status)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(data)

    class Engine(Logged):
        role = "engine"

        def do_GET(self):
            if not (self.path.startswith("/search?q=%22") and self.path.endswith("%22")):
                return self.answer(404, "<html><body>Not found</body></html>")
            away = "http://localhost:%d" % other
            self.answer(200, (
                "<html><body><p>Results for your search</p>"
                '<a href="%s/r1.htm">A result elsewhere</a> '
                '<a href="/url?q=%s/r2.htm&sa=U">Another result</a> '
                '<a href="/search?q=cache:abc:%s/r1.htm">Cached</a> '
                '<a href="%s/url?q=related:%s/r3.htm&hl=en">Similar, not from the engine</a> '
                '<a href="http://127.0.0.1:%d/url?q=related:127.0.0.1:%d/index.htm&hl=en">Similar pages</a> '
                '<a href="/preferences?hl=en">Preferences</a></body></html>'
            ) % (away, away, away, away, away[7:], engine, site))

        do_HEAD = do_GET

    class Other(Logged):
        role = "other"

        def do_GET(self):
            self.answer(200, "<html><body>Should not have been asked: 10.99.99.99:8080</body></html>")

        do_HEAD = do_GET

    # A backlog of 5 would drop connections when many downloads open at once.
    http.server.ThreadingHTTPServer.request_queue_size = 128
    servers = [
        http.server.ThreadingHTTPServer(("127.0.0.1", site), functools.partial(Logged, directory=root)),
        http.server.ThreadingHTTPServer(("127.0.0.1", engine), Engine),
        http.server.ThreadingHTTPServer(("127.0.0.1", other), Other),
        http.server.ThreadingHTTPServer(("127.0.0.2", other), Other),
    ]
    for s in servers[1:]:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    servers[0].serve_forever()


if __name__ == "__main__":
    main()

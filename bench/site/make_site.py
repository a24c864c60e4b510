#!/usr/bin/env python3
"""Writes a static proxy-list site for the crawl benchmark.

  index.htm          links every section, every page and every section's list
  sNN/index.htm      a section: links back to the index, to its pages, to its
                     list and to the next section
  sNN/pMM.htm        a page: links back to the index and its section, across to
                     pages of other sections, now and then to the other host
  sNN/list.txt       a plain-text list linked from its section and the index

45 sections x 45 pages. Each page and section plants a distinct proxy in one
of several HTML shapes; decoys (port 1080, a loopback address, comments,
attribute values, an invalid address) must not be found. The other host
(http://127.0.0.2:OTHER/ and http://localhost:OTHER/) must never be requested.

  expected.txt        every planted proxy, one "host:port" a line
  expected-pages.txt  those on .htm pages only (a depth crawl follows page
                      links, not text files)

Usage: make_site.py DIR OTHER_PORT
"""
import os
import sys

SECTIONS = PAGES = 45
PORTS = (80, 3128, 6588, 8000, 8080, 8081, 8888)
LIST_LINES = 8


def port_of(n):
    return PORTS[n % len(PORTS)]


def host_of(ip, shape):
    # One shape names the proxy by host name instead of its address.
    return ip if shape % 8 != 5 else "px-%s.example.net" % ip.replace(".", "-")


def planted(ip, port, shape):
    """The proxy ip:port written in one of eight shapes a list page uses."""
    host = host_of(ip, shape)
    return (
        "<p>Fast and working: %s:%d (checked today)</p>" % (host, port),
        "<table><tr><th>IP</th><th>Port</th></tr><tr><td>%s</td><td>%d</td></tr></table>" % (host, port),
        "<p>Elite %s&#58;%d</p>" % (host, port),
        "<p>%s&nbsp;%d</p>" % (host, port),
        "<div><b>%s</b>:<span class=port>%d</span></div>" % (host, port),
        "<p>Name: %s:%d</p>" % (host, port),
        "<table><tr><td>%s:%d</td><td>HTTP</td><td>Anonymous</td></tr></table>" % (host, port),
        "<p><font color=red>%s</font>&#x3A;<i>%d</i></p>" % (host, port),
    )[shape % 8]


def decoys(a, b):
    """Addresses that look like proxies but must be dropped."""
    return ("<p>Socks only: 10.%d.%d.99:1080</p>" % (a, b)
            + "<!-- 10.%d.%d.98:8080 old entry -->" % (a, b)
            + '<p><a title="10.%d.%d.97:3128" href="/index.htm">home</a></p>' % (a, b)
            + '<p><img alt="10.%d.%d.96:80" src="/none.gif"></p>' % (a, b)
            + "<p>Local 127.0.0.1:8080 and broken 300.%d.%d.1:8080</p>" % (a, b))


def html(title, body):
    return ("<html><head><title>%s</title>"
            '<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">'
            "</head><body><h1>%s</h1>%s</body></html>\n" % (title, title, body))


def link(href, text):
    return '<a href="%s">%s</a> ' % (href, text)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, other = sys.argv[1], int(sys.argv[2])
    pages, texts = [], []

    def write(path, text):
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="latin-1") as f:
            f.write(text)

    index_links = []
    for s in range(1, SECTIONS + 1):
        sec = "/s%02d" % s
        index_links.append(link(sec + "/index.htm", "Section %d" % s))
        index_links.append(link(sec + "/list.txt", "Plain list %d" % s))

        lines = []
        for n in range(LIST_LINES):
            ip = "10.200.%d.%d" % (s, n + 1)
            lines.append("%s:%d" % (ip, port_of(s + n)))
            texts.append(lines[-1])
        lines.append("10.200.%d.99:1080" % s)
        write(sec[1:] + "/list.txt", "\r\n".join(lines) + "\r\n")

        page_links = []
        for p in range(1, PAGES + 1):
            href = "%s/p%02d.htm" % (sec, p)
            page_links.append(link(href, "Page %d" % p))
            index_links.append(link(href, "S%d P%d" % (s, p)))
            ip, port, shape = "10.%d.%d.1" % (s, p), port_of(s * PAGES + p), s + p
            pages.append("%s:%d" % (host_of(ip, shape), port))
            across = [link("/s%02d/p%02d.htm" % ((s + k * 7) % SECTIONS + 1, (p + k) % PAGES + 1), "See also")
                      for k in (1, 2)]
            if p % 9 == 0:
                across.append(link("http://127.0.0.2:%d/away%d.htm" % (other, s), "Elsewhere"))
                across.append(link("http://localhost:%d/list%d.htm" % (other, p), "Mirror"))
            body = (planted(ip, port, shape) + (decoys(s, p) if p % 5 == 0 else "")
                    + "<p>" + link("/index.htm", "Home") + link(sec + "/index.htm", "Up") + "".join(across) + "</p>")
            write(href[1:], html("Proxy list %d, page %d" % (s, p), body))

        ip, port = "10.%d.0.1" % s, port_of(s)
        pages.append("%s:%d" % (host_of(ip, s), port))
        first = pages[-PAGES - 1]  # the section's first page's, repeated: found once
        body = (planted(ip, port, s) + "<p>Also listed here: %s</p>" % first + decoys(s, 0)
                + "<p>" + link("/index.htm", "Home") + link("list.txt", "Plain list")
                + link("/s%02d/index.htm" % (s % SECTIONS + 1), "Next section") + "</p><p>" + "".join(page_links)
                + "</p>")
        write(sec[1:] + "/index.htm", html("Proxy list %d" % s, body))

    own = ["10.250.0.%d:%d" % (n, port_of(n)) for n in range(1, 4)]
    pages.extend(own)
    body = ("".join(planted(a.split(":")[0], int(a.split(":")[1]), n) for n, a in enumerate(own))
            + decoys(250, 1) + "<p>" + link("http://127.0.0.2:%d/" % other, "Partner site") + "</p><p>"
            + "".join(index_links) + "</p>")
    write("index.htm", html("Free proxy lists", body))

    with open(os.path.join(root, "expected-pages.txt"), "w") as f:
        f.write("\n".join(pages) + "\n")
    with open(os.path.join(root, "expected.txt"), "w") as f:
        f.write("\n".join(pages + texts) + "\n")
    print("%d pages, %d proxies (%d on pages)" % (1 + SECTIONS * (PAGES + 1), len(pages) + len(texts), len(pages)))


if __name__ == "__main__":
    main()

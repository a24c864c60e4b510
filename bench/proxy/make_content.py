#!/usr/bin/env python3
"""Writes the benchmark origin's document root.

  small.txt        100 bytes text/plain
  page.html        ~50 KB of realistic HTML: tables of links, banner images, scripts, forms
  page-gz.html.gz  page.html gzip-compressed (served as /page-gz.html, Content-Encoding: gzip)
  big.bin          random bytes (default 64 MiB)

Usage: make_content.py DOCROOT [BIG_MIB]
"""
import gzip
import os
import random
import sys


def page_html(target=50 * 1024):
    # Fixed seed: every run serves the same page, so runs stay comparable.
    rnd = random.Random(20240601)
    words = ("proxy anonymous server list judge header cookie browser request response "
             "connection tunnel secure address port speed country domain status analysis "
             "filter privacy history network download upload socket client host "
             "the of and to in is for on with as by at from this that be are or an it").split()

    def sentence(n):
        return " ".join(rnd.choice(words) for _ in range(n)).capitalize() + "."

    out = ['<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">',
           "<html><head><title>Benchmark page</title>",
           '<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">',
           '<link rel="stylesheet" href="/style.css" type="text/css">',
           '<script type="text/javascript">var counter=0;'
           'function popup(u){window.open(u,"w","width=400,height=300");}</script>',
           '<script src="http://ads.example.test/show.js" type="text/javascript"></script>',
           '</head><body bgcolor="#FFFFFF" onload="counter++">',
           '<table width="100%" border="0" cellspacing="0" cellpadding="4">']
    size = sum(len(s) + 1 for s in out)
    i = 0
    while size < target - 400:
        i += 1
        host = "www.example%d.test" % (i % 37)
        rows = ['<tr><td><a href="http://%s/path/%d/index.html?id=%d&amp;ref=bench">%s</a></td>'
                % (host, i, i * 7, sentence(4)),
                '<td><img src="http://%s/img/banner%d.gif" width="468" height="60" border="0" alt="ad %d"></td>'
                % (host, i % 11, i),
                "<td><p>%s %s</p></td></tr>" % (sentence(12), sentence(9))]
        if i % 25 == 0:
            rows.append('<tr><td colspan="3"><form action="http://%s/cgi-bin/search" method="post">'
                        '<input type="text" name="q" value=""><input type="submit" value="Go"></form>'
                        '<script>document.write("<b>"+counter+"</b>");</script></td></tr>' % host)
        out += rows
        size += sum(len(s) + 1 for s in rows)
    out += ["</table>", "<p>" + sentence(8) + "</p>", "</body></html>"]
    return ("\n".join(out) + "\n").encode("latin-1")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    big_mib = int(sys.argv[2]) if len(sys.argv) > 2 else 64
    os.makedirs(root, exist_ok=True)
    page = page_html()
    with open(os.path.join(root, "small.txt"), "wb") as f:
        f.write((b"0123456789" * 10)[:99] + b"\n")
    with open(os.path.join(root, "page.html"), "wb") as f:
        f.write(page)
    with open(os.path.join(root, "page-gz.html.gz"), "wb") as f:
        f.write(gzip.compress(page, compresslevel=9, mtime=0))
    with open(os.path.join(root, "big.bin"), "wb") as f:
        for _ in range(big_mib):
            f.write(os.urandom(1024 * 1024))


if __name__ == "__main__":
    main()

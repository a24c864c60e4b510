#!/usr/bin/env python3
"""Floods a running proxy with requests that name no host and measures its memory.

Each request is what a port scanner or a browser opening the proxy's own address
sends ("GET / HTTP/1.1"); every one must be answered 400. Prints the idle RSS,
the peak RSS during the flood (VmHWM, reset first), the open descriptors before
and after, and the time taken. Talks to 127.0.0.1 only.

Usage: flood.py PORT PID [--requests N] [--concurrency C] [--source ADDR]
  --source ADDR   loopback address to send from (default 127.0.0.1)
"""
import argparse
import os
import selectors
import socket
import sys
import time


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def flood(port, source, total, concurrency):
    request = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    sel = selectors.DefaultSelector()
    started = answered = bad = 0
    buffers = {}

    def start_one():
        nonlocal started
        s = socket.socket()
        s.bind((source, 0))
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        sel.register(s, selectors.EVENT_WRITE)
        buffers[s] = b""
        started += 1

    while started < min(concurrency, total):
        start_one()
    while buffers:
        for key, events in sel.select(timeout=10):
            s = key.fileobj
            if events & selectors.EVENT_WRITE:
                s.send(request)
                sel.modify(s, selectors.EVENT_READ)
                continue
            try:
                chunk = s.recv(65536)
            except ConnectionError:
                chunk = b""
            if chunk:
                buffers[s] += chunk
                continue
            if buffers[s].startswith(b"HTTP/1.1 400 "):
                answered += 1
            else:
                bad += 1
            sel.unregister(s)
            s.close()
            del buffers[s]
            if started < total:
                start_one()
        else:
            if not sel.get_map():
                break
    return answered, bad


def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("pid", type=int)
    p.add_argument("--requests", type=int, default=10000)
    p.add_argument("--concurrency", type=int, default=50)
    p.add_argument("--source", default="127.0.0.1")
    a = p.parse_args()
    if not a.source.startswith("127."):
        sys.exit("flood: refusing a source address outside 127.0.0.0/8")

    idle_kb = status_kb(a.pid, "VmRSS")
    fds_before = descriptors(a.pid)
    try:
        with open(f"/proc/{a.pid}/clear_refs", "w") as f:
            f.write("5")  # resets VmHWM to the current RSS
    except OSError:
        pass
    t0 = time.monotonic()
    answered, bad = flood(a.port, a.source, a.requests, a.concurrency)
    took = time.monotonic() - t0
    peak_kb = status_kb(a.pid, "VmHWM")
    time.sleep(0.5)
    print(f"flood: {a.requests} requests, {answered} answered 400, {bad} otherwise, "
          f"{took:.2f} s ({a.requests / took:.0f} req/s)")
    print(f"flood: RSS idle {idle_kb / 1024:.1f} MB, peak {peak_kb / 1024:.1f} MB "
          f"(+{(peak_kb - idle_kb) / 1024:.1f} MB), after {status_kb(a.pid, 'VmRSS') / 1024:.1f} MB")
    print(f"flood: descriptors before {fds_before}, after {descriptors(a.pid)}")
    print(f"kind=flood requests={a.requests} answered={answered} bad={bad} time_s={took:.3f} "
          f"idle_kb={idle_kb} peak_kb={peak_kb}")
    sys.exit(0 if bad == 0 else 1)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Summarises a proxy benchmark run written by scripts/bench.

Reads OUTDIR/raw.txt (one "key=value ..." record per line; a "text=" field runs to
the end of the line), prints the tables and writes them to OUTDIR/summary.md.

Usage: summarize.py OUTDIR
"""
import os
import statistics
import sys

PEERS = ("direct", "ours", "tinyproxy")


def parse(path):
    records = []
    with open(path) as f:
        for line in f:
            rec, rest = {}, line.rstrip("\n")
            while rest:
                if rest.startswith("text="):
                    rec["text"] = rest[5:]
                    break
                tok, _, rest = rest.partition(" ")
                key, _, value = tok.partition("=")
                if key:
                    rec[key] = value
            if rec:
                records.append(rec)
    return records


def num(rec, key):
    try:
        return float(rec.get(key, ""))
    except ValueError:
        return None


def median(xs):
    xs = [x for x in xs if x is not None]
    return statistics.median(xs) if xs else None


def fmt(x, nd=0):
    if x is None:
        return "-"
    return "{:,.{}f}".format(x, nd)


def ratio(per_rep_a, per_rep_b):
    """Median over reps of a/b measured in the same rep: pairs runs close in time."""
    return median([a / per_rep_b[rep] for rep, a in per_rep_a.items()
                   if a is not None and per_rep_b.get(rep)])


def table(header, rows, align=None):
    cells = [header] + [[str(c) for c in r] for r in rows]
    widths = [max(len(r[i]) for r in cells) for i in range(len(header))]
    align = align or (["<"] + [">"] * (len(header) - 1))

    def line(r):
        return "| " + " | ".join("{:{}{}}".format(c, a, w) for c, a, w in zip(r, align, widths)) + " |"
    sep = "|" + "|".join(("-" * (w + 1) + ":") if a == ">" else ("-" * (w + 2))
                         for a, w in zip(align, widths)) + "|"
    return [line(header), sep] + [line(r) for r in rows]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    recs = parse(os.path.join(outdir, "raw.txt"))
    meta = next((r for r in recs if r.get("kind") == "meta"), {})
    targets = [t for t in meta.get("targets", ",".join(PEERS)).split(",") if t]
    workloads = [w for w in meta.get("workloads", "").split(",") if w]
    conns = [int(c) for c in meta.get("conns", "").split(",") if c]
    reps = int(meta.get("reps", "1"))
    out = []

    out += ["# Proxy benchmark", "",
            "%s; %s rep(s) of %s s per run, interleaved (target order rotates every run); "
            "wrk -t1, 2 cores shared by wrk, the proxy and nginx." % (
                meta.get("started", "?"), reps, meta.get("duration", "?")), ""]
    notes = [r for r in recs if r.get("kind") == "note"]
    for n in notes:
        out.append("- **%s**: %s" % (n.get("target", "?"), n.get("text", "")))
    if notes:
        out.append("")

    # Requests per second: per cell, per target, per rep.
    wrk = [r for r in recs if r.get("kind") == "wrk"]
    cell = {}
    for r in wrk:
        req, dur = num(r, "requests"), num(r, "duration_us")
        rps = req / (dur / 1e6) if req is not None and dur else None
        cell.setdefault((r["workload"], int(r["conns"]), r["target"]), {})[r["rep"]] = rps

    def per_rep(w, c, t):
        return cell.get((w, c, t), {})

    rows = []
    for w in workloads:
        for c in conns:
            med = [median(per_rep(w, c, t).values()) for t in PEERS]
            rows.append([w, c] + [fmt(m) for m in med] + [
                fmt(ratio(per_rep(w, c, "ours"), per_rep(w, c, "tinyproxy")), 2),
                fmt(ratio(per_rep(w, c, "ours"), per_rep(w, c, "direct")), 2)])
    out += ["## Requests per second (median over reps)", ""]
    out += table(["workload", "conns", "direct", "ours", "tinyproxy", "ours/tinyproxy", "ours/direct"],
                 rows, ["<", ">", ">", ">", ">", ">", ">"])
    out += ["", "Ratios are medians of the per-rep ratios. small-close sends `Connection: close` "
            "(one TCP connection per request); page-gz is the same page gzip-encoded by the origin.", ""]

    # Latency.
    lat = {}
    for r in wrk:
        lat.setdefault((r["workload"], int(r["conns"]), r["target"]), []).append(
            (num(r, "p50_us"), num(r, "p99_us")))
    rows = []
    for w in workloads:
        for c in conns:
            row = [w, c]
            for t in PEERS:
                v = lat.get((w, c, t), [])
                p50 = median([a for a, _ in v])
                p99 = median([b for _, b in v])
                row.append("-" if p50 is None else "%s / %s" % (fmt(p50 / 1000, 2), fmt(p99 / 1000, 1)))
            rows.append(row)
    out += ["## Latency p50 / p99 in ms (median over reps)", ""]
    out += table(["workload", "conns"] + list(PEERS), rows, ["<", ">", ">", ">", ">"])
    out.append("")

    # Errors, only where there were any.
    errs = {}
    for r in wrk:
        key = (r["target"], r["workload"], int(r["conns"]))
        acc = errs.setdefault(key, [0, 0, 0, 0, 0, 0])
        for i, k in enumerate(("non2xx", "err_connect", "err_read", "err_write", "err_timeout")):
            acc[i] += int(num(r, k) or 0)
        acc[5] += int(num(r, "requests") or 0)
    rows = [[t, w, c, fmt(e[5])] + [fmt(x) for x in e[:5]]
            for (t, w, c), e in sorted(errs.items()) if any(e[:5])]
    failed = [r for r in wrk if "requests" not in r]
    out += ["## Errors (summed over reps; cells without any are left out)", ""]
    if rows:
        out += table(["target", "workload", "conns", "responses", "status>=400", "connect", "read",
                      "write", "timeout"], rows, ["<", "<", ">", ">", ">", ">", ">", ">", ">"])
        out += ["", "tinyproxy closes the client connection after each response without saying so: "
                "wrk counts one read error per reconnect there; its req/s are completed responses."]
    else:
        out.append("none")
    for r in failed:
        out.append("- wrk run failed: rep %s %s %s c=%s" % (r.get("rep"), r.get("target"),
                                                         r.get("workload"), r.get("conns")))
    out.append("")

    # Big body.
    big = [r for r in recs if r.get("kind") == "big"]
    if big:
        speeds = {}
        for r in big:
            ok = r.get("ok") == "1" and num(r, "time_s")
            speeds.setdefault(r["target"], {})[r["rep"]] = \
                num(r, "size") / num(r, "time_s") / 1e6 if ok else None
        sums = {r.get("target"): r for r in recs if r.get("kind") == "check" and r.get("what") == "big"}
        rows = []
        for t in PEERS:
            runs = speeds.get(t, {})
            good = [v for v in runs.values() if v is not None]
            chk = sums.get(t)
            if not runs:
                rows.append([t, "-", "not run", "-"])
                continue
            rows.append([t, fmt(median(good), 0), "%d/%d" % (len(good), len(runs)),
                         "-" if not chk else ("same as direct" if chk.get("same") == "1" else "DIFFERS")])
        out += ["## 64 MiB body with curl (MB/s = 10^6 bytes/s, median over reps)", ""]
        out += table(["target", "MB/s", "good runs", "checksum"], rows, ["<", ">", ">", "<"])
        out += ["", "ours/tinyproxy %s, ours/direct %s" % (
            fmt(ratio(speeds.get("ours", {}), speeds.get("tinyproxy", {})), 2),
            fmt(ratio(speeds.get("ours", {}), speeds.get("direct", {})), 2)), ""]

    # Memory: peak per rep (max of the VmHWM read after each run, reset before it).
    mem = {}
    for r in recs:
        if r.get("kind") in ("wrk", "big") and r["target"] != "direct" and num(r, "hwm_kb"):
            key = (r["target"], r["rep"])
            mem[key] = max(mem.get(key, 0), num(r, "hwm_kb"))
    after = {(r["target"], r["rep"]): num(r, "rss_kb") for r in recs if r.get("kind") == "mem"}
    rep_ids = [str(i) for i in range(1, reps + 1)]
    rows = []
    for t in PEERS[1:]:
        if not any((t, rep) in mem for rep in rep_ids):
            continue
        rows.append([t] + [fmt(mem[(t, rep)] / 1024, 1) if (t, rep) in mem else "-" for rep in rep_ids]
                    + [fmt((after.get((t, rep_ids[-1])) or 0) / 1024, 1) if after.get((t, rep_ids[-1])) else "-"])
    if rows:
        out += ["## Proxy memory in MiB: peak RSS per rep, RSS after the last rep", ""]
        out += table(["target"] + ["rep %s peak" % rep for rep in rep_ids] + ["RSS after"], rows)
        reset = meta.get("hwm_reset", "1") == "1"
        out += ["", "Peak = VmHWM read after each run, " + (
            "reset through /proc/PID/clear_refs before it." if reset else
            "NOT reset between runs (clear_refs not writable): peaks are cumulative."), ""]

    # Content checks against direct.
    checks = [r for r in recs if r.get("kind") == "check" and r.get("what") != "big"]
    if checks:
        what = []
        for r in checks:
            if r["what"] not in what:
                what.append(r["what"])
        by = {(r["target"], r["what"]): r for r in checks}
        rows = []
        for t in PEERS:
            if not any((t, w) in by for w in what):
                continue
            row = [t]
            for w in what:
                r = by.get((t, w))
                if not r:
                    row.append("-")
                elif r.get("code") != "200":
                    row.append("status %s" % r.get("code"))
                else:
                    enc = r.get("encoding", "identity")
                    row.append("%s B %s%s" % (fmt(num(r, "size")), "same" if r.get("same") == "1" else "differs",
                                              "" if enc == "identity" else ", " + enc))
            rows.append(row)
        out += ["## One fetch of each resource, compared with direct", ""]
        out += table(["target"] + ["/" + w for w in what], rows)
        out.append("")

    # Requests that name no host, from another loopback address.
    floods = [r for r in recs if r.get("kind") == "flood"]
    if floods:
        rows = [[r.get("requests", "?"), r.get("answered", "?"), r.get("bad", "?"), r.get("time_s", "?"),
                 fmt(num(r, "idle_kb") / 1024, 1) if num(r, "idle_kb") else "-",
                 fmt(num(r, "peak_kb") / 1024, 1) if num(r, "peak_kb") else "-",
                 fmt((num(r, "peak_kb") - num(r, "idle_kb")) / 1024, 1)
                 if num(r, "peak_kb") and num(r, "idle_kb") else "-"] for r in floods]
        out += ["## Flood of requests without a host (ours)", ""]
        out += table(["requests", "answered 400", "otherwise", "seconds", "idle MB", "peak MB", "growth MB"], rows)
        out.append("")

    text = "\n".join(out) + "\n"
    sys.stdout.write(text)
    with open(os.path.join(outdir, "summary.md"), "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()

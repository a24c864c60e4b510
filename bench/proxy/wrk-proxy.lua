-- wrk script: requests through an HTTP forward proxy, as a browser set up for a
-- proxy sends them. wrk has no proxy support, so it is pointed at the proxy's own
-- address and the request line carries the origin's absolute URL
-- ("GET http://127.0.0.1:PORT/page.html HTTP/1.1") with a Host naming the origin.
--
-- Environment:
--   BENCH_TARGET       absolute URL to request; empty: direct, wrk's own URL is used
--   BENCH_CONN_CLOSE   "1": send Connection: close (one TCP connection per request)
--   BENCH_ACCEPT_GZIP  "1": send Accept-Encoding: gzip, deflate
--
-- No request()/response() functions: wrk then keeps its static-request fast path,
-- so the client costs the same for every target.
local target = os.getenv("BENCH_TARGET")
if target and target ~= "" then
   wrk.path = target
   wrk.headers["Host"] = target:match("^%a+://([^/]+)")
end
if os.getenv("BENCH_CONN_CLOSE") == "1" then
   wrk.headers["Connection"] = "close"
end
if os.getenv("BENCH_ACCEPT_GZIP") == "1" then
   wrk.headers["Accept-Encoding"] = "gzip, deflate"
end

-- One machine-readable line for the driver script. wrk counts responses with a
-- status of 400 or more as status errors.
function done(summary, latency, requests)
   local e = summary.errors
   io.write(string.format(
      "BENCHRESULT requests=%d duration_us=%d bytes=%d non2xx=%d err_connect=%d err_read=%d err_write=%d err_timeout=%d p50_us=%d p99_us=%d\n",
      summary.requests, summary.duration, summary.bytes, e.status, e.connect, e.read,
      e.write, e.timeout, latency:percentile(50), latency:percentile(99)))
end

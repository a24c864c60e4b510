-- wrk script: one request per connection, as the analyzer's HTTP/1.0 client
-- sends it through a proxy that adds its own lines. The answer then carries the
-- request's HTTP/1.0 and wrk closes after each page on its own; with wrk's
-- HTTP/1.1 request line it would take the judge's closing for a read error.
-- The path is the URL's, so bench/server/run loads the maker's judge alike.
local req

function request()
   if not req then
      req = "GET " .. wrk.path .. " HTTP/1.0\r\n" ..
         "Host: 127.0.0.1\r\n" ..
         "Accept: */*\r\n" ..
         "User-Agent: Mozilla/4.0 (compatible; judge benchmark)\r\n" ..
         "Via: 1.1 relay (squid/5.7)\r\n" ..
         "X-Forwarded-For: 10.20.30.40\r\n" ..
         "Connection: close\r\n" ..
         "\r\n"
   end
   return req
end

-- One machine-readable line for bench/judge/run and bench/server/run.
function done(summary, latency, requests)
   local e = summary.errors
   io.write(string.format(
      "BENCHRESULT requests=%d duration_us=%d bytes=%d non2xx=%d err_connect=%d err_read=%d err_write=%d err_timeout=%d p50_us=%d p99_us=%d\n",
      summary.requests, summary.duration, summary.bytes, e.status, e.connect, e.read,
      e.write, e.timeout, latency:percentile(50), latency:percentile(99)))
end

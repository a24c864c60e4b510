-- wrk script: one request per connection with the header lines of
-- bench/judge/wrk-judge.lua, to the path of the URL given, so the maker's
-- judge and the program's own judge page are loaded alike.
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

-- One machine-readable line for bench/server/run.
function done(summary, latency, requests)
   local e = summary.errors
   io.write(string.format(
      "BENCHRESULT requests=%d duration_us=%d bytes=%d non2xx=%d err_connect=%d err_read=%d err_write=%d err_timeout=%d p50_us=%d p99_us=%d\n",
      summary.requests, summary.duration, summary.bytes, e.status, e.connect, e.read,
      e.write, e.timeout, latency:percentile(50), latency:percentile(99)))
end

#!/usr/bin/env bash
# Times `serve` and prints the "Serving" section of BENCHMARKS.md: random raw entries of the portal-like
# DAT against nginx serving the same entries as loose files, a deep page of the 1M-entry archive
# against the same page of the 1k one, and the server's memory over many requests. bench/run calls it
# from its cache folder; it can also run alone once bench/run has made the inputs:
#
#   bench/serve.sh PROGRAM CACHE
#
# Every server listens on 127.0.0.1 only and is stopped when the script ends, however it ends.
set -euo pipefail
ours=$(realpath "$1")
cache=$(realpath "$2")
cd "$cache"
tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# start_ours INPUT...: a server on a free port; sets ours_pid and ours_url.
start_ours() {
  "$ours" serve "$@" --host 127.0.0.1 --port 0 >"$tmp/serve.out" 2>"$tmp/serve.err" &
  ours_pid=$!
  pids+=("$ours_pid")
  for _ in $(seq 100); do [ -s "$tmp/serve.out" ] && break; sleep 0.1; done
  ours_url=$(sed -n '1s/^Serving .* at \(http:[^ ]*\)\/$/\1/p' "$tmp/serve.out")
  [ -n "$ours_url" ] || { echo "serve did not start: $(cat "$tmp/serve.err")" >&2; exit 1; }
}
stop_ours() { kill "$ours_pid"; wait "$ours_pid" || true; }

requests_per_second() { awk '/^Requests\/sec:/ {print $2}'; }
# The median latency wrk --latency reports, in milliseconds.
median_ms() {
  awk '$1 == "50%" { v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
                     print (u == "us" ? v / 1000 : u == "s" ? v * 1000 : v) }'
}
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN {print (r <= t ? "met" : "**missed**")}'; }

# The portal's entries as loose files, named as unpack names them: nginx's document root.
files=serve-portal-files
if [ ! -d "$files" ]; then
  "$ours" unpack portal.dat "$files.partial" >/dev/null
  mv "$files.partial" "$files"
fi

# wrk scripts that ask for the entries in one fixed random order; `paths` is a Lua table of targets.
ls "$files" | awk -F. '{printf "\"/api/inputs/0/entries/0x%s/raw\",\n", $1}' >"$tmp/ours.paths"
ls "$files" | awk '{printf "\"/%s\",\n", $0}' >"$tmp/nginx.paths"
for side in ours nginx; do
  { echo "local paths = {"; cat "$tmp/$side.paths"; echo "}"
    cat <<'LUA'
init = function() math.randomseed(12345) end
request = function()
  return wrk.format("GET", paths[math.random(#paths)])
end
LUA
  } >"$tmp/$side.lua"
done

echo "== serve: random raw entries" >&2
start_ours portal.dat qva-1m.qva qva-1k.qva
ours_rps=$(wrk -t2 -c16 -d10s -s "$tmp/ours.lua" "$ours_url" | requests_per_second)

nginx_port=$(free_port)
mkdir -p "$tmp/nginx"
cat >"$tmp/nginx.conf" <<CONF
worker_processes auto;
daemon off;
user root;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  default_type application/octet-stream;
  sendfile on;
  keepalive_requests 1000000;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $cache/$files;
  }
}
CONF
nginx -c "$tmp/nginx.conf" -e "$tmp/nginx/error.log" &
nginx_pid=$!
pids+=("$nginx_pid")
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/$(ls "$files" | head -1)" && break; sleep 0.1; done
nginx_rps=$(wrk -t2 -c16 -d10s -s "$tmp/nginx.lua" "http://127.0.0.1:$nginx_port" | requests_per_second)
kill "$nginx_pid"; wait "$nginx_pid" || true

echo "== serve: a deep page" >&2
# The middle of each archive: 100 entries at 500,000 of the 1M, at 500 of the 1k.
deep_ms=$(wrk -t1 -c1 -d5s --latency "$ours_url/api/inputs/1/entries?offset=500000&limit=100" | median_ms)
small_ms=$(wrk -t1 -c1 -d5s --latency "$ours_url/api/inputs/2/entries?offset=500&limit=100" | median_ms)
stop_ours

echo "== serve: memory over many requests" >&2
# Raw entries, pages and entry infos in turn, counted: each thread stops after its share.
{ echo "local paths = {"; cat "$tmp/ours.paths"; echo "}"
  cat <<'LUA'
local n, limit = 0, tonumber(os.getenv("REQUESTS"))
request = function()
  n = n + 1
  if n % 3 == 0 then return wrk.format("GET", "/api/inputs/1/entries?offset=" .. (n * 104729) % 999900 .. "&limit=100") end
  if n % 3 == 1 then return wrk.format("GET", "/api/inputs/2/entries/" .. (n * 7919) % 1000 + 1) end
  return wrk.format("GET", paths[n % #paths + 1])
end
response = function() if n >= limit then wrk.thread:stop() end end
LUA
} >"$tmp/count.lua"
start_ours portal.dat qva-1m.qva qva-1k.qva
REQUESTS=1000 wrk -t1 -c1 -d120s -s "$tmp/count.lua" "$ours_url" >/dev/null
rss_1k=$(rss_kib "$ours_pid")
REQUESTS=99000 wrk -t1 -c1 -d600s -s "$tmp/count.lua" "$ours_url" >/dev/null
rss_100k=$(rss_kib "$ours_pid")
stop_ours

# Time per request from throughput, so that every ratio reads "ours / peer, lower is better".
us() { awk -v r="$1" 'BEGIN {printf "%.1f", 1e6 / r}'; }
raw_ratio=$(ratio "$nginx_rps" "$ours_rps")
page_ratio=$(ratio "$deep_ms" "$small_ms")
rss_ratio=$(ratio "$rss_100k" "$rss_1k")
echo "## Serving"
echo
echo "\`bench/serve.sh\`: \`serve\` of portal, qva-1m and qva-1k on 127.0.0.1. Raw entries are asked for in one fixed"
echo "random order over keep-alive connections (wrk, 2 threads, 16 connections, 10 s); the peer is nginx"
echo "(\`worker_processes auto\`) serving the same entries as the loose files \`unpack\` writes. Times per"
echo "request come from the requests per second ($ours_rps ours, $nginx_rps nginx). A page is 100 entries at"
echo "the middle of each archive, median latency of wrk on one connection for 5 s. Memory is the server's"
echo "resident set after 1,000 and after 100,000 requests of pages, infos and raw entries."
echo
echo "| Ours | value | Peer | value | Ratio | Target | |"
echo "|---|---:|---|---:|---:|---|---|"
printf '| `raw portal` µs/request | %s | `nginx raw portal` | %s | %s | ≤ 1.0 | %s |\n' \
  "$(us "$ours_rps")" "$(us "$nginx_rps")" "$raw_ratio" "$(verdict "$raw_ratio" 1.0)"
printf '| `page 500000 qva-1m` ms | %s | `page 500 qva-1k` | %s | %s | ≤ 1.3 | %s |\n' \
  "$deep_ms" "$small_ms" "$page_ratio" "$(verdict "$page_ratio" 1.3)"
printf '| RSS after 100,000 requests KiB | %s | after 1,000 | %s | %s | ≤ 1.1 | %s |\n' \
  "$rss_100k" "$rss_1k" "$rss_ratio" "$(verdict "$rss_ratio" 1.1)"
echo

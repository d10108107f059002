#!/usr/bin/env bash
# Time from navigation to the first entry rows drawn, in headless Chromium: the serve command's page
# on a 1M-entry archive against the same 100 rows as a static HTML page served by nginx. Prints one
# row of BENCHMARKS.md's table of ours against the general tools.
#
#   bench/serve_page.sh PROGRAM ARCHIVE [RUNS]
#
# Both pages are loaded RUNS times (default 15), in turn, with the browser's cache off; each load's
# time is the performance mark `entries-drawn`, set once the first rows have been painted (the static
# page sets it the same way). The row gives the medians.
set -euo pipefail
program=$(realpath "$1")
archive=$(realpath "$2")
runs=${3:-15}
work=$(mktemp -d)
server_pid=""
nginx_pid=""
cleanup() {
  local pid
  for pid in $server_pid $nginx_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

"$program" serve --port 0 "$archive" >"$work/serve.out" 2>"$work/serve.err" &
server_pid=$!
for _ in $(seq 100); do grep -q '^Serving' "$work/serve.out" && break; sleep 0.1; done
ours=$(sed -n 's/^Serving 1 input at \(.*\)$/\1/p' "$work/serve.out")
[ -n "$ours" ] || { cat "$work/serve.err" >&2; exit 1; }

# The static page: the same first 100 rows, as the server lists them, in a plain table.
mkdir -p "$work/www"
chmod a+rx "$work" "$work/www"  # nginx's workers run as another user
curl -sf --retry 10 --retry-connrefused --retry-delay 1 "${ours}api/inputs/0/entries?offset=0&limit=100" | /usr/bin/python3 -c "$(cat <<'PY'
import html, json, sys
cells = lambda e: [e['hex'], f"{html.escape(e['typeLabel'])} · {e['type']:X}", f"{e['size']:,}", f"{e['size']:,}",
                   f"{e['flags']:08X}", html.escape(e.get('namespace', ''))]
rows = ''.join('<tr>' + ''.join(f'<td>{c}</td>' for c in cells(e)) + '</tr>' for e in json.load(sys.stdin)['entries'])
print('<!doctype html><html><head><meta charset=utf-8><title>entries</title><link rel=icon href="data:,">'
      '<style>body{font:13px system-ui,sans-serif}td{padding:0 8px;height:22px;white-space:nowrap}</style></head>'
      f'<body><table><tbody>{rows}</tbody></table>'
      '<script>requestAnimationFrame(() => setTimeout(() => performance.mark("entries-drawn")))</script></body></html>')
PY
)" >"$work/www/index.html"

nginx_port=$(free_port)
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events {}
http {
  access_log off;
  include /etc/nginx/mime.types;
  server { listen 127.0.0.1:$nginx_port; root $work/www; }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$nginx_port/" >/dev/null && break; sleep 0.1; done

/usr/bin/python3 - "$ours" "http://127.0.0.1:$nginx_port/" "$runs" "$work/profile" <<'PY'
import statistics, sys
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

ours, static, runs, profile = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
options = webdriver.ChromeOptions()
options.binary_location = '/usr/bin/chromium'
for flag in ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--window-size=1400,900', f'--user-data-dir={profile}']:
    options.add_argument(flag)
driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
try:
    driver.execute_cdp_cmd('Network.enable', {})
    driver.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': True})

    def drawn(url):
        driver.get('about:blank')
        driver.get(url)
        return WebDriverWait(driver, 30, poll_frequency=0.01).until(lambda d: d.execute_script(
            "const m = performance.getEntriesByName('entries-drawn'); return m.length && m[0].startTime"),
            f'no rows drawn at {url}')

    drawn(ours), drawn(static)  # warm the server and nginx
    times = {ours: [], static: []}
    for _ in range(runs):
        for url in times:
            times[url].append(drawn(url) / 1000)
finally:
    driver.quit()
a, b = statistics.median(times[ours]), statistics.median(times[static])
ratio = a / b
print(f'| `serve` page, first rows drawn, qva-1m | {a * 1000:.1f} | static 100 rows from nginx | {b * 1000:.1f} '
      f'| {ratio:.3f} | | ≤ 1.5 | {"met" if ratio <= 1.5 else "**missed**"} |')
PY

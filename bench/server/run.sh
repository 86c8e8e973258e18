#!/usr/bin/env bash
# Load benchmark of the game server beside nginx, over the same TLS on loopback, in one run.
#
#   bench/server/run.sh [path/to/qingfeng-server]
#
# Measures, with wrk at 64 keep-alive connections: "api/qel/refresh" and the cloud-save download
# of qingfeng-server (SQLite store, access log on), and nginx answering fixed bodies of the same
# sizes with the same certificate and ciphers. Targets: at least 0.5x nginx's requests per second,
# p99 latency under 10 ms, no errors. Exits 1 when a target is missed.
# Each figure is the median of ROUNDS runs that alternate between the two servers, so that other
# load on the machine falls on both alike.
# Environment: DURATION (seconds per run, 5), ROUNDS (3), CONNECTIONS (64), WORKERS (server threads
# = nginx workers; half the cores), WRK_THREADS (half the cores), SAVE_BYTES (cloud save size, 32768),
# DATABASE (a --database value, e.g. a PostgreSQL to measure instead of the default SQLite file).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
binary=${1:-}
if [ -z "$binary" ]; then
  for b in "$root/build/release/server/qingfeng-server" "$root/build/ci/server/qingfeng-server" \
           "$root/build/server/server/qingfeng-server"; do
    if [ -x "$b" ]; then binary=$b; break; fi
  done
fi
if [ -z "$binary" ] || [ ! -x "$binary" ]; then
  echo "qingfeng-server not found; build it (cmake --preset release && cmake --build build/release) or pass its path" >&2
  exit 2
fi
for tool in wrk nginx curl openssl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh bench" >&2; exit 2; }
done

cores=$(nproc)
duration=${DURATION:-5}
rounds=${ROUNDS:-3}
connections=${CONNECTIONS:-64}
workers=${WORKERS:-$(( cores > 1 ? cores / 2 : 1 ))}
wrk_threads=${WRK_THREADS:-$(( cores > 1 ? cores / 2 : 1 ))}
save_bytes=${SAVE_BYTES:-32768}

work=$(mktemp -d /tmp/qf-bench-XXXXXX)
server_pid=""
nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  if [ -n "$nginx_pid" ]; then kill -QUIT "$nginx_pid" 2>/dev/null || true; sleep 0.5; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$root/server/scripts/make-dev-certs.sh" "$work/certs" >/dev/null
chmod 755 "$work" "$work/certs"

# --- qingfeng-server -------------------------------------------------------------------------
"$binary" --data-dir "$work/data" --port 0 --port-file "$work/port" --threads "$workers" \
  --tls-cert "$work/certs/server.pem" --tls-key "$work/certs/server.key" \
  --access-log "$work/access.log" --error-log "$work/error.log" \
  --max-save-bytes $(( save_bytes * 2 + 4096 )) --notice "欢迎来到青枫" ${DATABASE:+--database "$DATABASE"} &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { echo "server did not start:" >&2; cat "$work/error.log" >&2; exit 1; }
port=$(cat "$work/port")
base="https://127.0.0.1:$port"
curl_() { curl -sS --cacert "$work/certs/ca.pem" -H "v: 70" "$@"; }

token=$(curl_ --data-urlencode "name=佚名" --data-urlencode "email=bench@example.cn" \
  --data-urlencode "password=bench-pass-1" --data-urlencode "password_confirmation=bench-pass-1" \
  "$base/api/register" | sed -n 's/.*"api_token":"\([0-9a-f]*\)".*/\1/p')
[ -n "$token" ] || { echo "sign-up failed" >&2; cat "$work/error.log" >&2; exit 1; }

# A save of the chosen size: a JSON object padded with a long string.
pad=$(( save_bytes - 40 ))
printf '{"ver":70,"company":{"name":"bench"},"pad":"%s"}' "$(head -c "$pad" /dev/zero | tr '\0' 'x')" > "$work/save.json"
curl_ -X PUT -H "Authorization: Bearer $token" --data-urlencode "ver=70" --data-urlencode "save@$work/save.json" \
  "$base/api/qel/saved" > "$work/upload.txt"
[ "$(cat "$work/upload.txt")" = "1" ] || { echo "save upload failed: $(cat "$work/upload.txt")" >&2; exit 1; }
curl_ -H "Authorization: Bearer $token" "$base/api/qel/refresh" > "$work/refresh.json"
curl_ -H "Authorization: Bearer $token" "$base/api/qel/saved" > "$work/download.json"
cmp -s "$work/save.json" "$work/download.json" || { echo "downloaded save differs" >&2; exit 1; }

# --- nginx with the same certificate, ciphers and body sizes ---------------------------------
mkdir -p "$work/nginx/html" "$work/nginx/logs"
cp "$work/refresh.json" "$work/nginx/html/refresh"
cp "$work/download.json" "$work/nginx/html/saved"
chmod -R a+rX "$work/nginx"
nginx_port=$(( port == 65535 ? port - 1 : port + 1 ))
while (echo > "/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null; do nginx_port=$(( nginx_port + 1 )); done
cat > "$work/nginx/nginx.conf" <<NGINX
worker_processes $workers;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log $work/nginx/logs/access.log combined buffer=64k flush=1s;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  keepalive_requests 100000000;
  keepalive_timeout 30s;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $work/certs/server.pem;
    ssl_certificate_key $work/certs/server.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_ciphers ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305;
    root $work/nginx/html;
    location = /api/qel/refresh { default_type application/json; try_files /refresh =404; }
    location = /api/qel/saved { default_type application/json; try_files /saved =404; }
  }
}
NGINX
if [ "$(id -u)" -eq 0 ]; then sed -i "1i user root;" "$work/nginx/nginx.conf"; fi
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g "daemon off;" 2>"$work/nginx/logs/stderr.log" &
nginx_pid=$!
for _ in $(seq 100); do curl -s --cacert "$work/certs/ca.pem" -o /dev/null "https://127.0.0.1:$nginx_port/api/qel/refresh" && break; sleep 0.05; done
cmp -s <(curl -s --cacert "$work/certs/ca.pem" "https://127.0.0.1:$nginx_port/api/qel/refresh") "$work/refresh.json" ||
  { echo "nginx did not come up:" >&2; cat "$work/nginx/logs/"*.log >&2; exit 1; }

# --- measurements ----------------------------------------------------------------------------
# Prints "requests_per_second p99_ms errors" for one wrk run.
measure() {
  local url=$1 seconds=$2 out=$work/wrk.txt
  wrk -t "$wrk_threads" -c "$connections" -d "${seconds}s" --latency -H "Authorization: Bearer $token" \
    -H "v: 70" "$url" > "$out"
  awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /Requests\/sec:/ { rps = $2 }
    /^ +99%/ { p99 = ms($2) }
    /Non-2xx or 3xx responses:/ { errors += $5 }
    /Socket errors:/ { gsub(",", ""); errors += $4 + $6 + $8 + $10 }
    END { printf "%.0f %.2f %d\n", rps, p99, errors }' "$out"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "qingfeng-server benchmark: $cores cores (load $(cut -d' ' -f1-3 /proc/loadavg)), $workers server threads / nginx workers,"
echo "wrk -t$wrk_threads -c$connections, $rounds alternating rounds of ${duration}s per server and call (medians)"
echo "reply sizes: refresh $(wc -c < "$work/refresh.json") B, save $(wc -c < "$work/download.json") B"
printf '%-16s %12s %12s %7s %11s %11s %7s\n' "call" "server req/s" "nginx req/s" "ratio" "server p99" "nginx p99" "errors"
status=0
for call in refresh saved; do
  ours="$base/api/qel/$call"
  theirs="https://127.0.0.1:$nginx_port/api/qel/$call"
  measure "$ours" 2 >/dev/null   # warm-up
  measure "$theirs" 2 >/dev/null
  : > "$work/ours.txt"
  : > "$work/theirs.txt"
  for _ in $(seq "$rounds"); do
    measure "$ours" "$duration" >> "$work/ours.txt"
    measure "$theirs" "$duration" >> "$work/theirs.txt"
  done
  s_rps=$(cut -d' ' -f1 "$work/ours.txt" | median)
  n_rps=$(cut -d' ' -f1 "$work/theirs.txt" | median)
  s_p99=$(cut -d' ' -f2 "$work/ours.txt" | median)
  n_p99=$(cut -d' ' -f2 "$work/theirs.txt" | median)
  s_err=$(awk '{ e += $3 } END { print e + 0 }' "$work/ours.txt")
  ratio=$(awk -v a="$s_rps" -v b="$n_rps" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-16s %12s %12s %6sx %8s ms %8s ms %7s\n' "api/qel/$call" "$s_rps" "$n_rps" "$ratio" "$s_p99" "$n_p99" "$s_err"
  awk -v r="$ratio" -v p="$s_p99" -v e="$s_err" 'BEGIN { exit !(r >= 0.5 && p < 10 && e == 0) }' || status=1
done
if [ "$status" -eq 0 ]; then echo "targets met (>= 0.5x nginx, p99 < 10 ms, no errors)"; else echo "TARGET MISSED"; fi
exit "$status"

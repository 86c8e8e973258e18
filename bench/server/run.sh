#!/usr/bin/env bash
# Load benchmark of the game server, each figure beside its reference from the same run, over TLS on loopback.
#
#   bench/server/run.sh [path/to/qingfeng-server]
#
# With wrk at 64 keep-alive connections:
#  1. reads beside nginx: "api/qel/refresh" and the cloud-save download of qingfeng-server (SQLite,
#     WORKERS threads, access log on) and nginx (WORKERS workers) answering fixed bodies of the same
#     sizes with the same certificate and ciphers. Targets: refresh >= 0.8x nginx, download >= 0.9x,
#     p99 under 2 ms.
#  2. the store beside the store: the refresh call on PostgreSQL and on SQLite, both servers at their
#     default threads and db_pool. Target: PostgreSQL >= 0.6x SQLite, p99 under 5 ms. The PostgreSQL
#     is a throwaway cluster started here (durable defaults, unix socket in the work folder). The
#     database's own CPU time per request is printed under each PostgreSQL row.
#  3. writes beside the disk: uploads of a SAVE_BYTES save and purchases, spread over ACCOUNTS
#     accounts, beside the rate of 4 KiB writes with O_DSYNC that the disk takes in the same folder
#     (one durable commit each: the physical limit of a server that commits one request at a time).
#     Target: SQLite purchases >= 0.8x that rate.
# No run may have errors. Each figure is the median of ROUNDS runs that alternate between the two
# sides, so that other load on the machine falls on both alike. Exits 1 when a target is missed.
# Environment: DURATION (seconds per run, 5), ROUNDS (3), CONNECTIONS (64), WORKERS (server threads
# = nginx workers in part 1; half the cores), WRK_THREADS (half the cores), SAVE_BYTES (32768),
# ACCOUNTS (64), SYNC_WRITES (O_DSYNC writes per disk measurement, 2000), BENCH_DIR (folder for the
# databases, default /tmp), PARTS (which parts to run, "1 2 3"), NO_POSTGRES=1 (skip the PostgreSQL parts).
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
for tool in wrk nginx curl openssl dd; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh bench" >&2; exit 2; }
done

cores=$(nproc)
duration=${DURATION:-5}
rounds=${ROUNDS:-3}
connections=${CONNECTIONS:-64}
workers=${WORKERS:-$(( cores > 1 ? cores / 2 : 1 ))}
wrk_threads=${WRK_THREADS:-$(( cores > 1 ? cores / 2 : 1 ))}
save_bytes=${SAVE_BYTES:-32768}
accounts=${ACCOUNTS:-64}
sync_writes=${SYNC_WRITES:-2000}
parts=${PARTS:-1 2 3}
part() { [[ " $parts " == *" $1 "* ]]; }

work=$(mktemp -d "${BENCH_DIR:-/tmp}/qf-bench-XXXXXX")
pids=()
nginx_pid=""
pg_ctl_cmd=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  if [ -n "$nginx_pid" ]; then kill -QUIT "$nginx_pid" 2>/dev/null || true; sleep 0.5; fi
  if [ "${#pg_ctl_cmd[@]}" -gt 0 ]; then "${pg_ctl_cmd[@]}" -m fast -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$root/server/scripts/make-dev-certs.sh" "$work/certs" >/dev/null
chmod 755 "$work" "$work/certs"

# --- servers ---------------------------------------------------------------------------------
# start_server NAME [flags...]: starts one qingfeng-server in $work/NAME and sets port_NAME.
# Password hashing is cheap and sign-ups unthrottled so that many bench accounts can be made;
# item 1 costs nothing so that purchases never run out of points.
start_server() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  "$binary" --data-dir "$work/$name/data" --port 0 --port-file "$work/$name/port" \
    --tls-cert "$work/certs/server.pem" --tls-key "$work/certs/server.key" \
    --access-log "$work/$name/access.log" --error-log "$work/$name/error.log" \
    --max-save-bytes $(( save_bytes * 2 + 4096 )) --notice "欢迎来到青枫" \
    --pwhash-ops 1 --pwhash-mem-kib 8 --login-limit-address 1000000 --price-medicine 0 "$@" &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$work/$name/port" ] && break; sleep 0.05; done
  [ -s "$work/$name/port" ] || { echo "server $name did not start:" >&2; cat "$work/$name/error.log" >&2; exit 1; }
  printf -v "port_$name" '%s' "$(cat "$work/$name/port")"
}
curl_() { curl -sS --cacert "$work/certs/ca.pem" -H "v: 70" "$@"; }
# register BASE EMAIL: prints the new account's token.
register() {
  curl_ --data-urlencode "name=佚名" --data-urlencode "email=$2" --data-urlencode "password=bench-pass-1" \
    --data-urlencode "password_confirmation=bench-pass-1" "$1/api/register" |
    sed -n 's/.*"api_token":"\([0-9a-f]*\)".*/\1/p'
}

# A save of the chosen size: a JSON object padded with a long string, and its upload form.
pad=$(( save_bytes - 40 ))
printf '{"ver":70,"company":{"name":"bench"},"pad":"%s"}' "$(head -c "$pad" /dev/zero | tr '\0' 'x')" > "$work/save.json"
{ printf 'ver=70&save='; sed -e 's/{/%7B/g' -e 's/}/%7D/g' -e 's/"/%22/g' -e 's/:/%3A/g' -e 's/,/%2C/g' "$work/save.json"; } \
  > "$work/upload.form"

# prepare NAME: signs up ACCOUNTS accounts (tokens in $work/NAME/tokens), stores the save of each.
prepare() {
  local name=$1 base
  local -n port_ref="port_$name"
  base="https://127.0.0.1:$port_ref"
  : > "$work/$name/tokens"
  for i in $(seq "$accounts"); do
    local t
    t=$(register "$base" "bench$i@example.cn")
    [ -n "$t" ] || { echo "sign-up on $name failed" >&2; cat "$work/$name/error.log" >&2; exit 1; }
    echo "$t" >> "$work/$name/tokens"
    [ "$(curl_ -X PUT -H "Authorization: Bearer $t" -H "Content-Type: application/x-www-form-urlencoded" \
          --data-binary "@$work/upload.form" "$base/api/qel/saved")" = "1" ] ||
      { echo "save upload on $name failed" >&2; exit 1; }
  done
}

start_server lite --threads "$workers"
prepare lite
token=$(head -n1 "$work/lite/tokens")
base="https://127.0.0.1:$port_lite"
curl_ -H "Authorization: Bearer $token" "$base/api/qel/refresh" > "$work/refresh.json"
curl_ -H "Authorization: Bearer $token" "$base/api/qel/saved" > "$work/download.json"
cmp -s "$work/save.json" "$work/download.json" || { echo "downloaded save differs" >&2; exit 1; }

# --- nginx with the same certificate, ciphers and body sizes ---------------------------------
mkdir -p "$work/nginx/html" "$work/nginx/logs"
cp "$work/refresh.json" "$work/nginx/html/refresh"
cp "$work/download.json" "$work/nginx/html/saved"
chmod -R a+rX "$work/nginx"
# A port that looked free may be taken by the time nginx binds it (other work on the machine): try a few.
nginx_port=$(( port_lite == 65535 ? port_lite - 1 : port_lite + 1 ))
for attempt in 1 2 3 4 5; do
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
  for _ in $(seq 100); do
    curl -s --cacert "$work/certs/ca.pem" -o /dev/null "https://127.0.0.1:$nginx_port/api/qel/refresh" && break
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.05
  done
  cmp -s <(curl -s --cacert "$work/certs/ca.pem" "https://127.0.0.1:$nginx_port/api/qel/refresh") "$work/refresh.json" && break
  kill -QUIT "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
  nginx_port=$(( nginx_port + 7 ))
done
[ -n "$nginx_pid" ] || { echo "nginx did not come up:" >&2; cat "$work/nginx/logs/"*.log >&2; exit 1; }

# --- PostgreSQL and the two servers at default threads and pool --------------------------------
pg_bin=""
if [ -z "${NO_POSTGRES:-}" ]; then
  for v in 17 16 15 14 13; do
    if [ -x "/usr/lib/postgresql/$v/bin/pg_ctl" ]; then pg_bin=/usr/lib/postgresql/$v/bin; break; fi
  done
  [ -n "$pg_bin" ] || echo "PostgreSQL is not installed: its parts are skipped" >&2
fi
if [ -n "$pg_bin" ]; then
  as_pg=()
  mkdir -p "$work/pg"
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$work/pg"; as_pg=(runuser -u postgres --); fi
  chmod 755 "$work/pg"
  "${as_pg[@]}" "$pg_bin/initdb" -D "$work/pg/data" -U qingfeng -A trust -E UTF8 --locale=C >"$work/pg/initdb.log" 2>&1 ||
    { cat "$work/pg/initdb.log" >&2; exit 1; }
  pg_port=$(( nginx_port + 1 ))
  while (echo > "/dev/tcp/127.0.0.1/$pg_port") 2>/dev/null; do pg_port=$(( pg_port + 1 )); done
  pg_ctl_cmd=("${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data")
  "${pg_ctl_cmd[@]}" -l "$work/pg/postgres.log" -w -o "-c listen_addresses='' -k $work/pg -p $pg_port -c max_connections=200" \
    start >/dev/null || { cat "$work/pg/postgres.log" >&2; exit 1; }
  "$pg_bin/createdb" -h "$work/pg" -p "$pg_port" -U qingfeng qingfeng
  start_server pg --database "postgresql:host=$work/pg port=$pg_port user=qingfeng dbname=qingfeng"
  prepare pg
  start_server litedef
  prepare litedef
fi

# --- measurements ----------------------------------------------------------------------------
# Prints "requests_per_second p99_ms errors" for one wrk run: measure URL SECONDS [wrk args...].
measure() {
  local url=$1 seconds=$2 out=$work/wrk.txt
  shift 2
  wrk -t "$wrk_threads" -c "$connections" -d "${seconds}s" --latency -H "Authorization: Bearer $token" \
    -H "v: 70" "$@" "$url" > "$out"
  awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /Requests\/sec:/ { rps = $2 }
    /^ +99%/ { p99 = ms($2) }
    /Non-2xx or 3xx responses:/ { errors += $5 }
    /Socket errors:/ { gsub(",", ""); errors += $4 + $6 + $8 + $10 }
    END { printf "%.0f %.2f %d\n", rps, p99, errors }' "$out"
}
# The disk's O_DSYNC small-write rate in a folder, as "writes_per_second 0 0".
sync_rate() {
  local out
  out=$(dd if=/dev/zero of="$1/sync.probe" bs=4k count="$sync_writes" oflag=dsync 2>&1)
  rm -f "$1/sync.probe"
  echo "$out" | awk -v n="$sync_writes" '/copied/ { for (i = 1; i <= NF; i++) if ($i == "s,") t = $(i - 1) }
    END { printf "%.0f 0 0\n", (t > 0 ? n / t : 0) }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# CPU time (clock ticks) used so far by the PostgreSQL cluster: the postmaster and its children.
pg_ticks() {
  local pm total=0 p f
  pm=$(head -n1 "$work/pg/data/postmaster.pid")
  for p in "$pm" $(pgrep -P "$pm"); do
    read -r -a f < "/proc/$p/stat" 2>/dev/null || continue
    total=$(( total + f[13] + f[14] ))
  done
  echo "$total"
}
# measure on PostgreSQL, also noting the database's CPU per request (µs) in $work/db_cpu.txt.
measure_pg() {
  local before after out
  before=$(pg_ticks)
  out=$(measure "$@")
  after=$(pg_ticks)
  echo "$out"
  awk -v t=$(( after - before )) -v hz="$(getconf CLK_TCK)" -v rps="${out%% *}" -v s="$2" \
    'BEGIN { printf "%.0f\n", (rps > 0 ? t / hz * 1e6 / (rps * s) : 0) }' >> "$work/db_cpu.txt"
}
db_cpu_line() {
  if [ -s "$work/db_cpu.txt" ]; then
    echo "    database CPU per request: $(median < "$work/db_cpu.txt") µs (median of the runs)"
  fi
}
# A wrk script that spreads METHOD PATH [BODY_FILE] over the accounts in TOKENS.
spread_script() {
  local method=$1 path=$2 tokens=$3 body=${4:-}
  cat <<LUA
local tokens = {}
for line in io.lines("$tokens") do tokens[#tokens + 1] = line end
local body = nil
if "$body" ~= "" then local f = io.open("$body", "rb"); body = f:read("*a"); f:close() end
local i = math.random(#tokens)
request = function()
  i = i % #tokens + 1
  local h = { ["Authorization"] = "Bearer " .. tokens[i], ["v"] = "70" }
  if body then h["Content-Type"] = "application/x-www-form-urlencoded" end
  return wrk.format("$method", "$path", h, body)
end
LUA
}

status=0
# row LABEL OURS_CMD THEIRS_CMD MIN_RATIO MAX_P99: alternating rounds of both, medians, one table row.
row() {
  local label=$1 ours=$2 theirs=$3 min_ratio=$4 max_p99=$5
  (duration=2; eval "$ours" > /dev/null; eval "$theirs" > /dev/null)  # warm-up
  : > "$work/db_cpu.txt"
  : > "$work/ours.txt"
  : > "$work/theirs.txt"
  for _ in $(seq "$rounds"); do
    eval "$ours" >> "$work/ours.txt"
    eval "$theirs" >> "$work/theirs.txt"
  done
  local s_rps n_rps s_p99 n_p99 s_err ratio
  s_rps=$(cut -d' ' -f1 "$work/ours.txt" | median)
  n_rps=$(cut -d' ' -f1 "$work/theirs.txt" | median)
  s_p99=$(cut -d' ' -f2 "$work/ours.txt" | median)
  n_p99=$(cut -d' ' -f2 "$work/theirs.txt" | median)
  s_err=$(awk '{ e += $3 } END { print e + 0 }' "$work/ours.txt")
  ratio=$(awk -v a="$s_rps" -v b="$n_rps" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-30s %10s %10s %6sx %8s ms %8s ms %6s\n' "$label" "$s_rps" "$n_rps" "$ratio" "$s_p99" "$n_p99" "$s_err"
  local verdict=ok
  awk -v r="$ratio" -v p="$s_p99" -v e="$s_err" -v mr="$min_ratio" -v mp="$max_p99" \
    'BEGIN { exit !(r >= mr && p < mp && e == 0) }' || { verdict="missed (>= ${min_ratio}x, p99 < $max_p99 ms)"; status=1; }
  echo "    target: $verdict"
}

echo "qingfeng-server benchmark: $cores cores (load $(cut -d' ' -f1-3 /proc/loadavg)), wrk -t$wrk_threads -c$connections,"
echo "$rounds alternating rounds of ${duration}s per side (medians); folder $(df -T "$work" | awk 'NR == 2 { print $2 " on " $1 }')"
echo "reply sizes: refresh $(wc -c < "$work/refresh.json") B, save $(wc -c < "$work/download.json") B; upload form $(wc -c < "$work/upload.form") B"
printf '%-30s %10s %10s %7s %11s %11s %6s\n' "call" "req/s" "reference" "ratio" "p99" "ref p99" "errors"

nginx_url="https://127.0.0.1:$nginx_port/api/qel"
part 1 && echo "1. beside nginx ($workers server threads, $workers nginx workers)"
part 1 && for call in refresh saved; do
  row "sqlite api/qel/$call" "measure $base/api/qel/$call \$duration" "measure $nginx_url/$call \$duration" \
    "$( [ "$call" = refresh ] && echo 0.8 || echo 0.9 )" 2
done

if [ -n "$pg_bin" ] && part 2; then
  echo "2. PostgreSQL beside SQLite (both at default threads and db_pool; reference = SQLite)"
  spread_script GET /api/qel/refresh "$work/pg/tokens" > "$work/pg/refresh.lua"
  spread_script GET /api/qel/refresh "$work/litedef/tokens" > "$work/litedef/refresh.lua"
  row "postgresql api/qel/refresh" \
    "measure_pg https://127.0.0.1:$port_pg/api/qel/refresh \$duration -s $work/pg/refresh.lua" \
    "measure https://127.0.0.1:$port_litedef/api/qel/refresh \$duration -s $work/litedef/refresh.lua" 0.6 5
  db_cpu_line
fi

if part 3; then
echo "3. writes beside the disk's O_DSYNC 4 KiB writes in the same folder (reference; p99 column unused)"
spread_script PUT /api/qel/saved "$work/lite/tokens" "$work/upload.form" > "$work/lite/upload.lua"
spread_script GET "/api/qel/buy?id=1" "$work/lite/tokens" > "$work/lite/buy.lua"
row "sqlite PUT api/qel/saved" "measure $base/api/qel/saved \$duration -s $work/lite/upload.lua" \
  "sync_rate $work/lite/data" 0 1000000
row "sqlite api/qel/buy" "measure $base/api/qel/buy \$duration -s $work/lite/buy.lua" "sync_rate $work/lite/data" 0.8 1000000
if [ -n "$pg_bin" ]; then
  spread_script PUT /api/qel/saved "$work/pg/tokens" "$work/upload.form" > "$work/pg/upload.lua"
  spread_script GET "/api/qel/buy?id=1" "$work/pg/tokens" > "$work/pg/buy.lua"
  row "postgresql PUT api/qel/saved" "measure_pg https://127.0.0.1:$port_pg/api/qel/saved \$duration -s $work/pg/upload.lua" \
    "sync_rate $work/pg" 0 1000000
  db_cpu_line
  row "postgresql api/qel/buy" "measure_pg https://127.0.0.1:$port_pg/api/qel/buy \$duration -s $work/pg/buy.lua" \
    "sync_rate $work/pg" 0 1000000
  db_cpu_line
fi
fi

if [ "$status" -eq 0 ]; then echo "all targets met"; else echo "TARGET MISSED"; fi
exit "$status"

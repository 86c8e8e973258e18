#!/usr/bin/env bash
# Another player's refresh latency while hostile clients attack the server, and the memory an idle
# connection costs. Everything on loopback against a server started from the build, each attack
# bounded in connections and time.
#
#   bench/server/attacks.sh [path/to/qingfeng-server]
#
# Baseline, then one attack at a time while wrk measures the refresh call of an honest player
# (WRK_CONNECTIONS keep-alive connections, DURATION seconds, the attack running throughout):
#  form bomb    FORM_CLIENTS clients uploading 200,000 distinct field names (1.6 MB) again and again
#  impressions  FLOOD_CLIENTS clients loading ad impressions as fast as they are answered
#  idle         IDLE_CONNECTIONS connections that never start TLS (with max_connections_per_address
#               raised to hold them all), and the server's resident memory per connection, and after
#               they closed
#  logins       LOGIN_CLIENTS clients sending wrong passwords at the real hashing costs
# Target: p99 under 10 ms in every row; under 32 KiB per idle connection. Exits 1 when one is missed.
# Environment: DURATION (10), WRK_CONNECTIONS (8), FORM_CLIENTS (15), FLOOD_CLIENTS (16),
# IDLE_CONNECTIONS (3000), LOGIN_CLIENTS (64), THREADS (server I/O threads, default: its own),
# ATTACKS (which to run, "formbomb impressions idle logins"), SERVER_FLAGS (more flags for the server).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
binary=${1:-}
if [ -z "$binary" ]; then
  for b in "$root/build/release/server/qingfeng-server" "$root/build/ci/server/qingfeng-server"; do
    if [ -x "$b" ]; then binary=$b; break; fi
  done
fi
[ -n "$binary" ] && [ -x "$binary" ] || { echo "qingfeng-server not found; build it or pass its path" >&2; exit 2; }
for tool in wrk curl openssl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh bench" >&2; exit 2; }
done

duration=${DURATION:-10}
wrk_connections=${WRK_CONNECTIONS:-8}
form_clients=${FORM_CLIENTS:-15}
flood_clients=${FLOOD_CLIENTS:-16}
idle_connections=${IDLE_CONNECTIONS:-3000}
login_clients=${LOGIN_CLIENTS:-64}
attack="$root/bench/server/attack_client.py"
attacks=${ATTACKS:-formbomb impressions idle logins}
runs() { [[ " $attacks " == *" $1 "* ]]; }
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
(( $(ulimit -n) > idle_connections + 256 )) || { echo "the descriptor limit $(ulimit -n) is too low for IDLE_CONNECTIONS" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-/tmp}/qf-attacks-XXXXXX")
server_pid=""
cleanup() {
  rm -f "$work/hold"
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$root/server/scripts/make-dev-certs.sh" "$work/certs" >/dev/null

threads=()
[ -n "${THREADS:-}" ] && threads=(--threads "$THREADS")
"$binary" --data-dir "$work/data" --port 0 --port-file "$work/port" --metrics-listen 0 \
  --metrics-port-file "$work/metrics.port" --tls-cert "$work/certs/server.pem" --tls-key "$work/certs/server.key" \
  --access-log "$work/access.log" --error-log "$work/error.log" --adnet on \
  --max-connections-per-address $(( idle_connections + 256 )) "${threads[@]}" ${SERVER_FLAGS:-} &
server_pid=$!
for _ in $(seq 200); do [ -s "$work/port" ] && [ -s "$work/metrics.port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { echo "the server did not start:" >&2; cat "$work/error.log" >&2; exit 1; }
port=$(cat "$work/port")
metrics_port=$(cat "$work/metrics.port")
base="https://127.0.0.1:$port"
curl_() { curl -sS --cacert "$work/certs/ca.pem" -H "v: 70" "$@"; }
metric() { curl -sS "http://127.0.0.1:$metrics_port/metrics" | awk -v n="$1" '$1 == n { print $2 }'; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status"; }

token=$(curl_ --data-urlencode "name=佚名" --data-urlencode "email=honest@example.cn" \
  --data-urlencode "password=bench-pass-1" --data-urlencode "password_confirmation=bench-pass-1" \
  "$base/api/register" | sed -n 's/.*"api_token":"\([0-9a-f]*\)".*/\1/p')
[ -n "$token" ] || { echo "sign-up failed" >&2; cat "$work/error.log" >&2; exit 1; }
curl_ --data-urlencode "name=佚名" --data-urlencode "email=victim@example.cn" --data-urlencode "password=bench-pass-1" \
  --data-urlencode "password_confirmation=bench-pass-1" "$base/api/register" >/dev/null

missed=0
# refresh NAME: wrk on the honest player's refresh; prints the row.
refresh() {
  local out p99 rate errors
  out=$(wrk -t 2 -c "$wrk_connections" -d "${duration}s" --latency -H "Authorization: Bearer $token" -H "v: 70" \
    "$base/api/qel/refresh")
  p99=$(awk '$1 == "99%" { print $2 }' <<<"$out")
  rate=$(awk '/Requests\/sec/ { print $2 }' <<<"$out")
  errors=$(awk '/Non-2xx|Socket errors/ { sub(/^ +/, ""); printf "%s; ", $0 }' <<<"$out")
  local ms
  ms=$(awk -v v="$p99" 'BEGIN { if (v ~ /us$/) print v / 1000; else if (v ~ /ms$/) print v + 0; else print v * 1000 }')
  local verdict=ok
  awk -v m="$ms" 'BEGIN { exit !(m < 10) }' || { verdict=MISSED; missed=1; }
  printf '%-12s refresh p99 %8s  %9s req/s  %s%s\n' "$1" "$p99" "$rate" "$verdict" "${errors:+  ($errors)}"
}

echo "server: $binary (pid $server_pid), $(nproc) cores; refresh by wrk with $wrk_connections connections for ${duration}s"
refresh baseline

if runs formbomb; then
  python3 "$attack" formbomb "$port" "$token" "$form_clients" $(( duration + 2 )) > "$work/formbomb.out" &
  sleep 1
  refresh "form bomb"
  wait $!
  echo "             form bomb: $(cat "$work/formbomb.out")"
fi

if runs impressions; then
  python3 "$attack" impressions "$port" "$flood_clients" $(( duration + 2 )) > "$work/impressions.out" &
  sleep 1
  refresh impressions
  wait $!
  echo "             impressions: $(cat "$work/impressions.out")"
fi

if runs idle; then
  before=$(rss_kib)
  open_before=$(metric qingfeng_http_open_connections)
  touch "$work/hold"
  python3 "$attack" idle "$port" "$idle_connections" "$work/hold" > "$work/idle.out" &
  idle_pid=$!
  for _ in $(seq 600); do [ -s "$work/hold.ready" ] && break; sleep 0.05; done
  held=$(cat "$work/hold.ready")
  for _ in $(seq 600); do (( $(metric qingfeng_http_open_connections) >= open_before + held )) && break; sleep 0.05; done
  during=$(rss_kib)
  refresh "idle"
  rm -f "$work/hold"
  wait "$idle_pid"
  for _ in $(seq 600); do (( $(metric qingfeng_http_open_connections) <= open_before )) && break; sleep 0.05; done
  sleep 1  # the heap is trimmed on the next sweep
  after=$(rss_kib)
  per=$(( (during - before) * 1024 / (held > 0 ? held : 1) ))
  verdict=ok
  (( per <= 32768 )) || { verdict=MISSED; missed=1; }
  echo "             idle: $(cat "$work/idle.out"); resident $(( before / 1024 )) MiB before, $(( during / 1024 )) MiB with them ($(( per / 1024 )) KiB each, $verdict), $(( after / 1024 )) MiB after they closed"
fi

if runs logins; then
  python3 "$attack" logins "$port" victim@example.cn "$login_clients" $(( duration + 2 )) > "$work/logins.out" &
  sleep 1
  refresh logins
  wait $!
  echo "             logins: $(cat "$work/logins.out")"
  echo "             hash queue $(metric qingfeng_password_hash_queue), resident $(( $(rss_kib) / 1024 )) MiB"
fi

exit "$missed"

#!/usr/bin/env bash
# The channel check benchmark: a loopback channel farm (nginx with HLS made by ffmpeg, 404s, an HTML page, a
# redirect loop, a refused port and a port that accepts and never answers), 1000 channels mixed (70 % live),
# 1000 live but for 5 % silent ones, and 1000 live, checked by mivuno-cli list check and, as the floor, curl --parallel fetching the same
# playlists and first segments; the 1000 live ones again written ranked (-o --sort), with the segments' throughput
# read and without (--no-throughput); and 500 media playlists
# over HTTPS on one host (nginx with a self-signed certificate made here by openssl), checked at --parallel
# 200 --per-host 200 beside curl --parallel --parallel-max 200 fetching the same addresses, over HTTP/1.1 and
# over HTTP/2 (where both multiplex their requests on few connections). Prints wall time, CPU
# time (user + sys), peak memory and whether every verdict is right, and the ratios against the goals.
# It measures; it never fails on a figure.
#
# usage: bench/channel_check/run.sh [MIVUNO_CLI]   (default: build/release/bin/mivuno-cli, built if missing)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cli=${1:-$root/build/release/bin/mivuno-cli}
if [ ! -x "$cli" ]; then
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j 6 --target mivuno-cli >/dev/null)
fi
for tool in nginx ffmpeg curl openssl /usr/bin/time /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (see scripts/debian-packages.txt)" >&2; exit 1; }
done
unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY

work=$(mktemp -d /tmp/mivuno-check-bench-XXXXXX)
chmod 755 "$work"  # nginx workers may run as another user
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# --- The farm --------------------------------------------------------------------------------------------
mkdir -p "$work/www/hls" "$work/logs"
# Two seconds of 320x240 video with sound as a master playlist, its media playlist and real MPEG-TS segments.
ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 4 \
  -c:v libx264 -preset ultrafast -g 25 -c:a aac -f hls -hls_time 2 -hls_list_size 0 \
  -hls_segment_filename "$work/www/hls/seg%d.ts" "$work/www/hls/index.m3u8"
printf '#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=500000,RESOLUTION=320x240\nindex.m3u8\n' >"$work/www/hls/master.m3u8"
printf '<!DOCTYPE html>\n<html><head><title>Channel moved</title></head><body>moved</body></html>\n' \
  >"$work/www/page.html"

http_port=$(free_port)
https_port=$(free_port)
h2_port=$(free_port)
refused_port=$(free_port)
# A self-signed certificate for 127.0.0.1: the check and curl verify against it (--cacert).
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1
cat >"$work/nginx.conf" <<EOF
worker_processes 4;
daemon off;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 8192; }
http {
  access_log off;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  keepalive_requests 100000;
  types { application/vnd.apple.mpegurl m3u8; video/mp2t ts; text/html html; }
  server {
    listen 127.0.0.1:$http_port backlog=4096;
    root $work/www;
    location ~ ^/live/[0-9]+/(.*)\$ { alias $work/www/hls/\$1; }
    location /missing/ { return 404; }
    location /page/ { try_files /page.html =404; }
    location ~ ^/loop/([0-9]+)\$ { return 302 /loop/\$1; }
  }
  server {
    listen 127.0.0.1:$https_port ssl backlog=4096;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    root $work/www;
    location ~ ^/live/[0-9]+/(.*)\$ { alias $work/www/hls/\$1; }
  }
  server {
    listen 127.0.0.1:$h2_port ssl http2 backlog=4096;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    root $work/www;
    location ~ ^/live/[0-9]+/(.*)\$ { alias $work/www/hls/\$1; }
  }
}
EOF
nginx -p "$work" -c "$work/nginx.conf" &
pids+=($!)
/usr/bin/python3 "$here/farm_tools.py" silent "$work/silent.port" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/silent.port" ] && curl -s -o /dev/null "http://127.0.0.1:$http_port/live/0/index.m3u8" && break
  sleep 0.1
done
silent_port=$(cat "$work/silent.port")
/usr/bin/python3 "$here/farm_tools.py" lists "$work" "$http_port" "$silent_port" "$refused_port"
/usr/bin/python3 "$here/farm_tools.py" https "$work" "$https_port"
/usr/bin/python3 "$here/farm_tools.py" https "$work" "$h2_port" h2

# --- Runs ---------------------------------------------------------------------------------------------------
# measure NAME COMMAND...: runs it under GNU time; stdout to $work/NAME.out, figures to $work/NAME.time.
measure() {
  local name=$1
  shift
  /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err" || true
}
figure() {  # figure NAME FIELD: wall seconds, cpu seconds, or peak MB
  local t=$work/$1.time
  case $2 in
    wall) awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$t" ;;
    cpu) awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { printf "%.2f\n", u + s }' "$t" ;;
    mem) awk -F': ' '/Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$t" ;;
  esac
}

echo "farm: nginx on 127.0.0.1:$http_port, silent port $silent_port, refused port $refused_port"
# --per-host 100: the bench measures the engine, not the cap (at 6, the 100 silent channels alone take
# 100 / 6 times two time-outs).
measure ours_mixed "$cli" list check "$work/mixed.m3u8" --parallel 100 --per-host 100 --timeout 5
measure ours_silent "$cli" list check "$work/silent5.m3u8" --parallel 100 --per-host 100 --timeout 5
# All on one host: --per-host 64 lets the check use the 64 connections curl uses (its default is 6).
measure ours_live "$cli" list check "$work/live.m3u8" --per-host 64
# The ranking's cost: the same run writing each channel's sources best first, with the segments read on for
# their throughput (the default) and with only their first bytes read (--no-throughput).
measure ours_rank "$cli" list check "$work/live.m3u8" --per-host 64 -o "$work/ranked.m3u8" --sort
measure ours_quick "$cli" list check "$work/live.m3u8" --per-host 64 -o "$work/quick.m3u8" --sort --no-throughput
# The first 64 KiB of each segment, as the check reads at most without the throughput read.
measure curl_live curl --parallel --parallel-max 64 -s --range 0-65535 -K "$work/live.curl"
# Both verify the farm's certificate (the CA file read once and kept for every connection).
measure ours_https "$cli" list check "$work/https.m3u8" --parallel 200 --per-host 200 --cacert "$work/cert.pem"
measure curl_https curl --parallel --parallel-max 200 --cacert "$work/cert.pem" -s --range 0-65535 -K "$work/https.curl"
measure ours_h2 "$cli" list check "$work/h2.m3u8" --parallel 200 --per-host 200 --cacert "$work/cert.pem"
measure curl_h2 curl --parallel --parallel-max 200 --cacert "$work/cert.pem" -s --range 0-65535 -K "$work/h2.curl"

# --- Report -------------------------------------------------------------------------------------------------
row() {  # row LABEL NAME
  printf '%-42s %8.2f s %8.2f s %8.1f MB\n' "$1" "$(figure "$2" wall)" "$(figure "$2" cpu)" "$(figure "$2" mem)"
}
echo
printf '%-42s %10s %10s %11s\n' "" "wall" "cpu" "peak"
row "mivuno mixed 1000 (-p 100 -t 5)" ours_mixed
row "mivuno 5 % silent 1000 (-p 100 -t 5)" ours_silent
row "mivuno live 1000 (--per-host 64)" ours_live
row "mivuno live 1000 -o --sort (throughput)" ours_rank
row "mivuno live 1000 -o --sort --no-throughput" ours_quick
row "curl --parallel live 1000 fetches" curl_live
row "mivuno https 500 (-p 200 --per-host 200)" ours_https
row "curl --parallel-max 200 https 500" curl_https
row "mivuno https 500 over HTTP/2" ours_h2
row "curl --parallel-max 200 over HTTP/2" curl_h2
echo
echo "mivuno mixed: $(tail -n 1 "$work/ours_mixed.err")"
/usr/bin/python3 "$here/farm_tools.py" compare "$work/mixed.truth" "$work/ours_mixed.out"
echo "mivuno 5 % silent: $(tail -n 1 "$work/ours_silent.err")"
/usr/bin/python3 "$here/farm_tools.py" compare "$work/silent5.truth" "$work/ours_silent.out"
echo "mivuno live: $(tail -n 1 "$work/ours_live.err")"
/usr/bin/python3 "$here/farm_tools.py" compare "$work/live.truth" "$work/ours_live.out"
echo "mivuno live, ranked: $(tail -n 1 "$work/ours_rank.err")"
/usr/bin/python3 "$here/farm_tools.py" compare "$work/live.truth" "$work/ours_rank.out"
echo "mivuno live, --no-throughput: $(tail -n 1 "$work/ours_quick.err")"
/usr/bin/python3 "$here/farm_tools.py" compare "$work/live.truth" "$work/ours_quick.out"
echo "curl live: $(grep -c '^url' "$work/live.curl") fetches"
echo "mivuno https: $(tail -n 1 "$work/ours_https.err")"
/usr/bin/python3 "$here/farm_tools.py" compare "$work/https.truth" "$work/ours_https.out"
echo "curl https: $(grep -c '^url' "$work/https.curl") fetches"
echo "mivuno over HTTP/2: $(tail -n 1 "$work/ours_h2.err")"
/usr/bin/python3 "$here/farm_tools.py" compare "$work/h2.truth" "$work/ours_h2.out"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
echo
echo "goals:"
# A silent channel's verdict comes within its time-out, its second request (started halfway) included.
echo "  mixed wall / time-out 5 s        $(ratio "$(figure ours_mixed wall)" 5)   (goal <= 1.1)"
echo "  5 % silent wall / time-out 5 s   $(ratio "$(figure ours_silent wall)" 5)   (goal <= 1.1)"
echo "  live wall / curl wall            $(ratio "$(figure ours_live wall)" "$(figure curl_live wall)")   (goal <= 3)"
echo "  live cpu / curl cpu              $(ratio "$(figure ours_live cpu)" "$(figure curl_live cpu)")   (goal <= 4)"
echo "  https wall / curl https wall    $(ratio "$(figure ours_https wall)" "$(figure curl_https wall)")   (goal <= 1.5)"
echo "  HTTP/2 wall / curl HTTP/2 wall   $(ratio "$(figure ours_h2 wall)" "$(figure curl_h2 wall)")   (goal <= 1.5)"
echo "  ranked wall / --no-throughput    $(ratio "$(figure ours_rank wall)" "$(figure ours_quick wall)")"
echo "  ranked cpu / --no-throughput     $(ratio "$(figure ours_rank cpu)" "$(figure ours_quick cpu)")"
echo "  peak memory, mixed / live        $(figure ours_mixed mem) / $(figure ours_live mem) MB   (goal < 40)"

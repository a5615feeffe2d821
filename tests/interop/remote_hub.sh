#!/usr/bin/env bash
# `mivuno-cli remote --list FILE` drives the peer from the remote page's API, as a phone would: the page's
# address with its token is printed for loopback and for the address facing the peer; every request without
# the token is 403; /api/devices lists the peer found by the hub's own search; /api/push of channel 1 (a clip
# served beside it) makes the peer fetch and play it, and /api/state says so on evidence; /api/control pause
# pauses the peer; /api/control next pushes channel 2; SIGTERM ends the hub with status 0. Bad arguments are
# usage errors (status 2) before anything listens.
# Usage (inside a runner): remote_hub.sh MIVUNO-CLI
. "$(dirname "$0")/lib.sh"
export XDG_CONFIG_HOME="$work/config"
while read -r args; do
  # shellcheck disable=SC2086
  timeout 10 "$cli" remote $args >/dev/null 2>"$work/usage.err"
  status=$?
  [ "$status" -eq 2 ] || interop_fail "remote $args exited $status, not 2: $(cat "$work/usage.err")"
done <<EOF
--port 0
--port 65536
--port
--list $work/no-such-list.txt
--media $work/no-such-folder
--listen 10.234.0
--listen
--loud
EOF
interop_serve
printf 'clip,%s/clip.mp4\nclip again,%s/clip.mp4?n=2\n' "$clip_url" "$clip_url" >"$work/list.txt"
"$cli" remote --list "$work/list.txt" >"$work/remote.out" 2>"$work/remote.err" &
hub=$!
interop_track "$hub"
for _ in $(seq 1 50); do grep -q '^http://127\.0\.0\.1:' "$work/remote.out" 2>/dev/null && break; sleep 0.1; done
cat "$work/remote.out"
page=$(grep -m1 '^http://127\.0\.0\.1:' "$work/remote.out") || interop_fail "the hub printed no loopback address"
grep -q "^http://$RENDERER_CLIENT_IP:[0-9]*/?t=[0-9a-f]\{32\}\$" "$work/remote.out" ||
  interop_fail "the hub printed no address facing the peer"
base=${page%%/\?t=*} token=${page##*\?t=}

# The API's answer to one request: GET PATH, or POST PATH BODY; with "-" as TOKEN, none is sent. Prints the
# body, then the status on a line of its own.
api() {
  local tok=$1 method=$2 path=$3 body=${4:-}
  local url="$base$path"
  [ "$tok" = - ] || url="$url?t=$tok"
  if [ "$method" = POST ]; then
    curl -s -m 5 -w '\n%{http_code}\n' -H 'Content-Type: application/json' --data "$body" "$url"
  else
    curl -s -m 5 -w '\n%{http_code}\n' "$url"
  fi
}
# One field of a JSON answer (python's repr of it: true/false as True/False).
field() { /usr/bin/python3 -c 'import json,sys; print(json.loads(sys.stdin.readline())[sys.argv[1]])' "$1"; }

while read -r method path body; do
  status=$(api - "$method" "$path" "$body" | tail -1)
  [ "$status" = 403 ] || interop_fail "$method $path without the token answered $status, not 403"
done <<EOF
GET /api/devices
GET /api/state
GET /api/channels
GET /api/events
POST /api/push {"device":"x","channel":1}
POST /api/control {"device":"x","command":"pause"}
EOF

# The peer, once the hub's search has read its description (bounded: 40 times 0.5 s).
id=""
for _ in $(seq 1 40); do
  id=$(api "$token" GET /api/devices | head -1 | /usr/bin/python3 -c '
import json, sys
name = sys.argv[1]
for d in json.loads(sys.stdin.readline())["devices"]:
    if d["name"] == name and d["kind"] == "upnp":
        print(d["id"])
' "$RENDERER_FRIENDLY_NAME")
  [ -n "$id" ] && break
  sleep 0.5
done
[ -n "$id" ] || interop_fail "/api/devices never listed the peer: $(api "$token" GET /api/devices | head -1)"
echo "interop($peer): the hub lists the peer as $id"

answer=$(api "$token" POST /api/push "{\"device\":\"$id\",\"channel\":1}")
[ "$(echo "$answer" | head -1 | field accepted)" = True ] || interop_fail "the push was not taken: $answer"
# Confirmed on evidence (bounded: 60 times 0.5 s).
state=""
for _ in $(seq 1 60); do
  state=$(api "$token" GET /api/state | head -1)
  [ "$(echo "$state" | field confirmed)" = True ] && break
  sleep 0.5
done
echo "interop($peer): state $state"
[ "$(echo "$state" | field confirmed)" = True ] || interop_fail "/api/state never said confirmed"
[ "$(echo "$state" | field channel)" = 1 ] || interop_fail "/api/state names another channel: $state"
[ "$(echo "$state" | field device)" = "$id" ] || interop_fail "/api/state names another device: $state"
[ "$(interop_strict_count soap Play)" -ge 1 ] || interop_fail "the peer's log shows no Play"
[ "$(interop_strict_count media-get)" -ge 1 ] || interop_fail "the peer's log shows no GET of the media"
grep -qF " GET /clip.mp4 " "$clip_requests" || interop_fail "the peer never fetched channel 1's clip"

answer=$(api "$token" POST /api/control "{\"device\":\"$id\",\"command\":\"pause\"}")
[ "$(echo "$answer" | head -1 | field accepted)" = True ] || interop_fail "the pause was not taken: $answer"
seen=""
for _ in $(seq 1 30); do
  seen=$(interop_state)
  [ "$seen" = PAUSED_PLAYBACK ] && break
  sleep 0.3
done
[ "$seen" = PAUSED_PLAYBACK ] || interop_fail "the peer is $seen after the pause, not PAUSED_PLAYBACK"
for _ in $(seq 1 20); do
  state=$(api "$token" GET /api/state | head -1)
  [ "$(echo "$state" | field state)" = paused ] && break
  sleep 0.5
done
[ "$(echo "$state" | field state)" = paused ] || interop_fail "/api/state never said paused: $state"

answer=$(api "$token" POST /api/control "{\"device\":\"$id\",\"command\":\"next\"}")
[ "$(echo "$answer" | head -1 | field accepted)" = True ] || interop_fail "next was not taken: $answer"
# The peer's own GET of channel 2's address (bounded: 40 times 0.3 s).
fetched_second() {
  /usr/bin/python3 - "$RENDERER_LOG" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    entry = json.loads(line)
    if entry.get("kind") == "media-get" and entry.get("uri", "").endswith("/clip.mp4?n=2"):
        sys.exit(0)
sys.exit(1)
PY
}
for _ in $(seq 1 40); do
  fetched_second && break
  sleep 0.3
done
fetched_second || interop_fail "next never made the peer fetch channel 2's clip"

kill -TERM "$hub"
for _ in $(seq 1 50); do kill -0 "$hub" 2>/dev/null || break; sleep 0.1; done
kill -0 "$hub" 2>/dev/null && interop_fail "the hub did not end within 5 s of SIGTERM"
wait "$hub"
status=$?
cat "$work/remote.err" >&2
[ "$status" -eq 0 ] || interop_fail "the hub exited $status after SIGTERM"
echo "interop($peer): the remote page drives the peer"

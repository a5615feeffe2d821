#!/usr/bin/env bash
# Interop: a real renderer is found by `mivuno-cli search` and plays what is pushed to the line it printed.
# Runs inside tests/support/gmediarender-netns (the client's namespace, the renderer announcing itself by
# SSDP over the veth pair): checks the printed upnp:// line (control path, friendly name) and the icon note,
# pushes a clip served with byte ranges to that line, and waits, bounded, for GetTransportInfo to read
# PLAYING; then does the same through `mivuno-cli push http://DESCRIPTION-ADDRESS`.
# Usage: gmediarender-netns --name NAME -- interop_search.sh PATH/TO/mivuno-cli
set -euo pipefail
cli=$1
support=$(cd "$(dirname "$0")/../support" && pwd)
work=$(mktemp -d /tmp/mivuno-search-interop.XXXXXX)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$cli" search --seconds 4 >"$work/found" 2>"$work/notes"
echo "interop: search printed:"; cat "$work/found"; cat "$work/notes"
expected=$(printf 'upnp://%s%s\t%s' "$GMR_HOSTPORT" "$GMR_CONTROL_PATH" "$GMR_FRIENDLY_NAME")
grep -qxF "$expected" "$work/found" || { echo "interop: no line \"$expected\""; exit 1; }
[ "$(grep -c "^upnp://$GMR_HOSTPORT" "$work/found")" -eq 1 ] || { echo "interop: the renderer is listed twice"; exit 1; }
grep -q "$GMR_HOSTPORT: icon png 64x64" "$work/notes" || { echo "interop: no icon"; exit 1; }
device=$(grep -F "upnp://$GMR_HOSTPORT" "$work/found" | cut -f1)

mkdir "$work/media"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=duration=10:size=160x120:rate=10 \
  -c:v libvpx-vp9 -pix_fmt yuv420p -f mp4 "$work/media/clip.mp4"
/usr/bin/python3 "$support/range_file_server.py" --bind "$GMR_CLIENT_IP" --port-file "$work/port" \
  --log "$work/requests.log" "$work/media" &
server_pid=$!
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "interop: the file server did not start"; exit 1; }
url="http://$GMR_CLIENT_IP:$(cat "$work/port")/clip.mp4"

played() {  # waits for the renderer to fetch the clip, then for PLAYING
  local fetched=0 state="" n
  for _ in $(seq 1 50); do
    n=$(grep -c " GET /clip.mp4 " "$work/requests.log" 2>/dev/null) || n=0
    [ "$n" -gt "$1" ] && { fetched=1; break; }
    sleep 0.2
  done
  sleep 1
  for _ in $(seq 1 25); do
    state=$("$support/upnp-transport-state" "$GMR_HOSTPORT" "$GMR_CONTROL_PATH" || true)
    [ "$state" = PLAYING ] && break
    sleep 0.2
  done
  echo "interop: fetched=$fetched state=${state:-none}"
  [ "$fetched" -eq 1 ] && [ "$state" = PLAYING ]
}

"$cli" push "$device" "$url"
played 0 || { tail -30 "$GMR_LOG"; exit 1; }
requests=$(grep -c " GET /clip.mp4 " "$work/requests.log")
"$cli" push "$GMR_DESCRIPTION_URL" "$url"
played "$requests" || { tail -30 "$GMR_LOG"; exit 1; }
echo "interop: found and PLAYING"

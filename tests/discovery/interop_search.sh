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

. "$support/clip-server.sh"
clip_server_start "$work"
server_pid=$clip_server_pid
url="$clip_base_url/clip.mp4"
played() { clip_wait_played "$work" " GET /clip.mp4 " "$1"; }

"$cli" push "$device" "$url"
played 0 || { tail -30 "$GMR_LOG"; exit 1; }
requests=$(grep -c " GET /clip.mp4 " "$work/requests.log")
"$cli" push "$GMR_DESCRIPTION_URL" "$url"
played "$requests" || { tail -30 "$GMR_LOG"; exit 1; }
echo "interop: found and PLAYING"

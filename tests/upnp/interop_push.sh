#!/usr/bin/env bash
# Interop: our push makes a real renderer play. Runs inside tests/support/gmediarender-netns (the client's
# namespace): makes a ten-second clip with ffmpeg, serves it with byte ranges on GMR_CLIENT_IP, pushes its
# address (with an "&" in the query, so the escape is checked end to end) with `mivuno-cli push upnp://...`,
# and waits, bounded, for gmediarender's own GetTransportInfo to read PLAYING.
# Usage: gmediarender-netns -- interop_push.sh PATH/TO/mivuno-cli
set -euo pipefail
cli=$1
support=$(cd "$(dirname "$0")/../support" && pwd)
work=$(mktemp -d /tmp/mivuno-interop.XXXXXX)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. "$support/clip-server.sh"
clip_server_start "$work"
server_pid=$clip_server_pid
url="$clip_base_url/clip.mp4?a=1&b=2"

before=$("$support/upnp-transport-state" "$GMR_HOSTPORT" "$GMR_CONTROL_PATH" || true)
echo "interop: transport state before the push: ${before:-none}"

"$cli" push "upnp://$GMR_HOSTPORT$GMR_CONTROL_PATH" "$url"

# The renderer must fetch the clip itself, with the address unescaped to its "&", and then play it.
if ! clip_wait_played "$work" " GET /clip.mp4?a=1&b=2 " 0; then
  echo "interop: requests to the file server:"; cat "$work/requests.log" 2>/dev/null || true
  tail -30 "$GMR_LOG"
  exit 1
fi
echo "interop: PLAYING"

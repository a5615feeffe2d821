#!/usr/bin/env bash
# Interop: `mivuno-cli push DEVICE FILE` makes a real renderer play a local file. Runs inside
# tests/support/gmediarender-netns (the client's namespace): makes a ten-second clip with ffmpeg, pushes the
# file itself, checks the printed address faces the renderer (GMR_CLIENT_IP), waits, bounded, until
# gmediarender has read the clip's length and played into it and its GetTransportInfo reads PLAYING, then
# ends the CLI with SIGTERM (exit 0) and checks the file is no longer served.
# Usage: gmediarender-netns -- interop_push_file.sh PATH/TO/mivuno-cli
set -euo pipefail
cli=$1
support=$(cd "$(dirname "$0")/../support" && pwd)
work=$(mktemp -d /tmp/mivuno-interop-file.XXXXXX)
cli_pid=""
cleanup() {
  [ -n "$cli_pid" ] && kill "$cli_pid" 2>/dev/null && wait "$cli_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The installed GStreamer plugins decode VP9 but not H.264.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=duration=10:size=160x120:rate=10 \
  -c:v libvpx-vp9 -pix_fmt yuv420p -f mp4 "$work/clip 1.mp4"

"$cli" push "upnp://$GMR_HOSTPORT$GMR_CONTROL_PATH" "$work/clip 1.mp4" >"$work/out" 2>"$work/err" &
cli_pid=$!
for _ in $(seq 1 50); do [ -s "$work/out" ] && break; kill -0 "$cli_pid" 2>/dev/null || break; sleep 0.1; done
address=$(head -1 "$work/out")
echo "interop: mivuno-cli printed ${address:-nothing}"
case "$address" in
  "http://$GMR_CLIENT_IP:"*"/clip%201.mp4") ;;
  *) echo "interop: not an address on $GMR_CLIENT_IP"; cat "$work/err"; exit 1 ;;
esac

# gmediarender reports PLAYING as soon as Play is taken; the clip's length and a position that moves on come
# only from the file itself, fetched from our server and played in real time.
played=0
for _ in $(seq 1 50); do
  if grep -qF "CurrentTrackDuration: 0:00:10" "$GMR_LOG" && grep -qF "RelativeTimePosition: 0:00:01" "$GMR_LOG"; then
    played=1; break
  fi
  sleep 0.2
done
state=$("$support/upnp-transport-state" "$GMR_HOSTPORT" "$GMR_CONTROL_PATH" || true)
echo "interop: played=$played state=${state:-none}"
if [ "$played" -ne 1 ] || [ "$state" != PLAYING ]; then tail -30 "$GMR_LOG"; exit 1; fi

kill -TERM "$cli_pid"
status=0
wait "$cli_pid" || status=$?
cli_pid=""
echo "interop: mivuno-cli ended with $status after SIGTERM"
[ "$status" -eq 0 ] || { cat "$work/err"; exit 1; }
if curl -s -m 3 -o /dev/null "$address"; then echo "interop: the file is still served"; exit 1; fi
echo "interop: PLAYING, and serving ended on SIGTERM"

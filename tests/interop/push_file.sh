#!/usr/bin/env bash
# `mivuno-cli push DEVICE FILE` serves a local clip and makes the peer play it: the peer reaches PLAYING and
# plays on while the command keeps serving (it is stopped by pid at the end). The renderer must have been given
# an http:// address on the client's side (its CurrentURI), not the path: the peers here share the machine's
# files and some would open a bare path themselves. A push that ends with an error first is reported with its
# output.
# Usage (inside a runner): push_file.sh MIVUNO-CLI
. "$(dirname "$0")/lib.sh"
mkdir -p "$work/local"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=duration=10:size=160x120:rate=10 \
  -c:v libvpx-vp9 -pix_fmt yuv420p -f mp4 "$work/local/Local Clip.mp4" || interop_fail "ffmpeg could not make the clip"
"$cli" push "$(interop_push_target)" "$work/local/Local Clip.mp4" >"$work/push.out" 2>"$work/push.err" &
push_pid=$!
interop_track "$push_pid"
played=1
interop_wait_playing 50 || played=0
if ! kill -0 "$push_pid" 2>/dev/null; then
  wait "$push_pid"
  status=$?
  cat "$work/push.out" "$work/push.err" >&2
  [ "$played" -eq 1 ] || interop_fail "mivuno-cli push of a local file ended (exit $status) and the peer did not play it"
  [ "$status" -eq 0 ] || interop_fail "mivuno-cli push of a local file exited $status"
fi
cat "$work/push.out" "$work/push.err" >&2
[ "$played" -eq 1 ] || interop_fail "the peer did not play the served local file"
uri=$(interop_avt GetMediaInfo 2>/dev/null | sed -n 's/^CurrentURI=//p')
echo "interop($peer): the renderer plays $uri"
case "$uri" in
  "http://$RENDERER_CLIENT_IP:"*) ;;
  *) interop_fail "the renderer was not given an address of our media server on $RENDERER_CLIENT_IP: ${uri:-none}" ;;
esac
echo "interop($peer): the served local file plays"

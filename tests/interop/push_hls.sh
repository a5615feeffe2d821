#!/usr/bin/env bash
# `mivuno-cli push DEVICE LIVE.m3u8` makes the peer play a live HLS (H.264 + AAC, made by ffmpeg, served with a
# sliding window beside the peer), whichever way the push takes: the address itself, or the bridge's stream
# (the push then serves until SIGTERM). The peer reaches PLAYING and its position moves.
# Usage (inside a runner): push_hls.sh MIVUNO-CLI
. "$(dirname "$0")/lib.sh"
hls="$work/hls"
mkdir -p "$hls"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 20 -c:v libx264 -preset ultrafast -g 25 \
  -c:a aac -ac 2 -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename "$hls/seg%d.ts" "$hls/index.m3u8" ||
  interop_fail "ffmpeg could not make the HLS"
/usr/bin/python3 "$(dirname "$0")/../media/hls_server.py" --bind "$RENDERER_CLIENT_IP" "$hls" >"$work/hls.port" &
interop_track $!
for _ in $(seq 1 50); do [ -s "$work/hls.port" ] && break; sleep 0.1; done
[ -s "$work/hls.port" ] || interop_fail "the HLS server did not start"
url="http://$RENDERER_CLIENT_IP:$(head -1 "$work/hls.port")/live.m3u8"
"$cli" push "$(interop_push_target)" "$url" 2>"$work/push.err" &
push_pid=$!
interop_track $push_pid
played=0
interop_wait_playing 60 && played=1
cat "$work/push.err" >&2
[ "$played" -eq 1 ] || interop_fail "the peer did not play $url"
way=$(grep -o 'via [a-z ]*:[^"]*' "$work/push.err" | head -1)
kill -TERM "$push_pid" 2>/dev/null
wait "$push_pid" 2>/dev/null
echo "interop($peer): the live HLS plays (${way:-via direct})"

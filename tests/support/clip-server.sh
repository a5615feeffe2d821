# Shell functions for interop scripts that run inside gmediarender-netns (the client's namespace). Source it:
#   . "$support/clip-server.sh"
#   clip_server_start WORK    makes a ten-second VP9/MP4 clip in WORK/media and serves WORK/media with byte
#                             ranges on GMR_CLIENT_IP; sets clip_base_url ("http://IP:PORT") and clip_server_pid;
#                             requests are logged to WORK/requests.log. The caller kills clip_server_pid on exit.
#   clip_wait_played WORK REQUEST MIN
#                             waits, bounded, until WORK/requests.log holds more than MIN lines with REQUEST
#                             (e.g. " GET /clip.mp4 "), then until gmediarender reads PLAYING with a position
#                             past the start. gmediarender reports PLAYING as soon as Play is taken (and STOPPED
#                             once it cannot decode), hence the fetch and the moving position as evidence.
#                             Returns 0 when both happened.
clip_server_start() {
  local work=$1 support_dir
  support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  mkdir -p "$work/media"
  # The installed GStreamer plugins decode VP9 but not H.264.
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=duration=10:size=160x120:rate=10 \
    -c:v libvpx-vp9 -pix_fmt yuv420p -f mp4 "$work/media/clip.mp4"
  /usr/bin/python3 "$support_dir/range_file_server.py" --bind "$GMR_CLIENT_IP" --port-file "$work/port" \
    --log "$work/requests.log" "$work/media" &
  clip_server_pid=$!
  for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { echo "interop: the file server did not start"; return 1; }
  clip_base_url="http://$GMR_CLIENT_IP:$(cat "$work/port")"
}

clip_wait_played() {
  local work=$1 request=$2 min=$3 support_dir fetched=0 state="" rel="" moved=0 n
  support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  for _ in $(seq 1 50); do
    n=$(grep -cF -- "$request" "$work/requests.log" 2>/dev/null) || n=0
    [ "$n" -gt "$min" ] && { fetched=1; break; }
    sleep 0.2
  done
  for _ in $(seq 1 30); do
    state=$("$support_dir/upnp-transport-state" "$GMR_HOSTPORT" "$GMR_CONTROL_PATH" || true)
    if [ "$state" = PLAYING ]; then
      rel=$(/usr/bin/python3 "$support_dir/upnp_soap.py" "$GMR_HOSTPORT" "$GMR_CONTROL_PATH" AVTransport \
        GetPositionInfo 2>/dev/null | sed -n 's/^RelTime=//p')
      case "$rel" in
        "" | 0:00:00 | 00:00:00 | 0:00:00.* | 00:00:00.* | NOT_IMPLEMENTED) ;;
        *) moved=1; break ;;
      esac
    fi
    sleep 0.2
  done
  echo "interop: fetched=$fetched state=${state:-none} position=${rel:-none}"
  [ "$fetched" -eq 1 ] || echo "interop: the renderer did not fetch the clip"
  [ "$fetched" -eq 1 ] && [ "$state" = PLAYING ] && [ "$moved" -eq 1 ]
}

# Shell functions for the interop checks. Each check runs inside a runner's client namespace (through
# tests/interop/run) and sources this file:
#   . "$(dirname "$0")/lib.sh"
# It gives:
#   $cli, $support, $work       mivuno-cli (the check's first argument), tests/support, a temporary folder
#                               removed on exit; RENDERER_* set the same for every peer (gmediarender's GMR_*
#                               mapped)
#   interop_track PID           a process of the check, killed on exit
#   interop_fail TEXT           prints "interop(PEER): TEXT" plus what the peer and file server saw, exits 1
#   interop_serve               makes a ten-second clip (WORK/media/clip.mp4, and the same bytes as clip.bin)
#                               and serves WORK/media with byte ranges on RENDERER_CLIENT_IP; sets $clip_url
#                               ("http://IP:PORT") and $clip_requests (the server's request log)
#   interop_device              the device as `mivuno-cli search` prints it
#   interop_push_target         the device as `push` is given it (see below)
#   interop_avt ACTION [NAME=VALUE...]
#                               one AVTransport action (tests/support/upnp_soap.py: output NAME=VALUE lines,
#                               "fault CODE TEXT" on stderr and exit 1)
#   interop_state               the renderer's transport state now (GetTransportInfo), or "none"
#   interop_wait_playing TRIES  waits, bounded (TRIES times 0.3 s), for PLAYING, then (bounded, 8 s) for
#                               GetPositionInfo's RelTime to pass 0:00:00 while it stays PLAYING: the clip
#                               really plays. 0 when it did; prints the states it saw
#   interop_strict_count KIND [ACTION]
#                               on the strict renderer: how many log entries of KIND (soap, media-head,
#                               media-get, ...) and, for soap, of ACTION, it recorded
set -uo pipefail
cli=$1
support=$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)
peer=${INTEROP_PEER:-peer}
if [ -z "${RENDERER_HOSTPORT:-}" ] && [ -n "${GMR_HOSTPORT:-}" ]; then
  export RENDERER_IP=$GMR_IP RENDERER_HOSTPORT=$GMR_HOSTPORT RENDERER_DESCRIPTION_URL=$GMR_DESCRIPTION_URL
  export RENDERER_CONTROL_PATH=$GMR_CONTROL_PATH RENDERER_RC_CONTROL_PATH=/upnp/control/rendercontrol1
  export RENDERER_AVT_SERVICE=urn:schemas-upnp-org:service:AVTransport:1
  export RENDERER_RC_SERVICE=urn:schemas-upnp-org:service:RenderingControl:1
  export RENDERER_FRIENDLY_NAME=$GMR_FRIENDLY_NAME RENDERER_CLIENT_IP=$GMR_CLIENT_IP RENDERER_LOG=$GMR_LOG
fi
work=$(mktemp -d /tmp/mivuno-interop.XXXXXX)
interop_pids=()
clip_url="" clip_requests="$work/requests.log"

interop_cleanup() {
  local pid
  for pid in "${interop_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${interop_pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap interop_cleanup EXIT

interop_track() { interop_pids+=("$1"); }

interop_fail() {
  echo "interop($peer): FAILED: $*" >&2
  if [ -s "$clip_requests" ]; then echo "--- the file server's requests:" >&2; cat "$clip_requests" >&2; fi
  if [ -n "${RENDERER_LOG:-}" ] && [ -s "$RENDERER_LOG" ]; then
    echo "--- the renderer's log (last lines):" >&2
    tail -25 "$RENDERER_LOG" | cut -c1-400 >&2
  fi
  exit 1
}

interop_serve() {
  local port_file="$work/port"
  mkdir -p "$work/media"
  # The GStreamer plugins gmediarender and Rygel use decode VP9; Kodi decodes anything ffmpeg does.
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=duration=10:size=160x120:rate=10 \
    -c:v libvpx-vp9 -pix_fmt yuv420p -f mp4 "$work/media/clip.mp4" || interop_fail "ffmpeg could not make the clip"
  cp "$work/media/clip.mp4" "$work/media/clip.bin"
  /usr/bin/python3 "$support/range_file_server.py" --bind "$RENDERER_CLIENT_IP" --port-file "$port_file" \
    --log "$clip_requests" "$work/media" &
  interop_track $!
  for _ in $(seq 1 50); do [ -s "$port_file" ] && break; sleep 0.1; done
  [ -s "$port_file" ] || interop_fail "the file server did not start"
  clip_url="http://$RENDERER_CLIENT_IP:$(cat "$port_file")"
}

interop_device() { printf 'upnp://%s%s' "$RENDERER_HOSTPORT" "$RENDERER_CONTROL_PATH"; }

# The device as a push names it: its search line, but for a renderer whose AVTransport is named under a
# vendor's URN domain its description address, the one form that carries the service type the device needs in
# each SOAPAction (a upnp:// line cannot; `search --long` prints the description address beside it).
interop_push_target() {
  case "$RENDERER_AVT_SERVICE" in
    urn:schemas-upnp-org:*) interop_device ;;
    *) printf '%s' "$RENDERER_DESCRIPTION_URL" ;;
  esac
}

# One AVTransport action on the renderer, under the service type it announced (upnp_soap.py's output).
interop_avt() { /usr/bin/python3 "$support/upnp_soap.py" "$RENDERER_HOSTPORT" "$RENDERER_CONTROL_PATH" "$RENDERER_AVT_SERVICE" "$@"; }

interop_state() {
  local state
  state=$(interop_avt GetTransportInfo 2>/dev/null | sed -n 's/^CurrentTransportState=//p')
  echo "${state:-none}"
}

interop_rel_time() { interop_avt GetPositionInfo 2>/dev/null | sed -n 's/^RelTime=//p'; }

interop_wait_playing() {
  local tries=$1 state="" seen="" rel=""
  for _ in $(seq 1 "$tries"); do
    state=$(interop_state)
    [ "${seen##* }" = "$state" ] || seen="$seen $state"
    [ "$state" = PLAYING ] && break
    sleep 0.3
  done
  echo "interop($peer): transport states seen:$seen"
  [ "$state" = PLAYING ] || return 1
  for _ in $(seq 1 16); do
    rel=$(interop_rel_time)
    case "$rel" in
      ""|0:00:00|00:00:00|0:00:00.*|00:00:00.*|NOT_IMPLEMENTED) ;;
      *) break ;;
    esac
    sleep 0.5
  done
  state=$(interop_state)
  echo "interop($peer): RelTime ${rel:-none}, state $state"
  case "$rel" in ""|0:00:00|00:00:00|0:00:00.*|00:00:00.*|NOT_IMPLEMENTED) return 1 ;; esac
  [ "$state" = PLAYING ]
}

interop_strict_count() {
  /usr/bin/python3 - "$RENDERER_LOG" "$1" "${2:-}" <<'PY'
import json, sys
path, kind, action = sys.argv[1:4]
n = 0
for line in open(path, encoding="utf-8"):
    entry = json.loads(line)
    if entry.get("kind") == kind and (not action or entry.get("action") == action):
        n += 1
print(n)
PY
}

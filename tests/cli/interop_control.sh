#!/usr/bin/env bash
# Interop: playback control on a real renderer. Runs inside tests/support/gmediarender-netns (the client's
# namespace): makes a 30-second clip, pushes the file with `mivuno-cli push` (which waits until the renderer
# is seen playing and says how long after Play that took), then drives it with the control verbs as a user
# does: status shows PLAYING and a position that moves on, pause gives PAUSED_PLAYBACK, seek 0:00:20 puts the
# position at 20 s or later, stop gives STOPPED, and volume 30 reads back 30 (gmediarender has
# RenderingControl; volume goes through the description address), and the renderer is found by its bare IP
# and by `search --host`. Then the trap of a stale duration: after a stop, a push of a dead address exits 1
# or 3, never "playing". Every wait is bounded.
# Usage: gmediarender-netns -- interop_control.sh PATH/TO/mivuno-cli
set -uo pipefail
cli=$1
work=$(mktemp -d /tmp/mivuno-interop-control.XXXXXX)
cli_pid=""
cleanup() {
  [ -n "$cli_pid" ] && kill "$cli_pid" 2>/dev/null && wait "$cli_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "interop-control: FAILED: $*" >&2
  echo "--- push stderr:" >&2; cat "$work/err" >&2 2>/dev/null
  echo "--- renderer log (last lines):" >&2; tail -20 "$GMR_LOG" | cut -c1-300 >&2
  exit 1
}
device="upnp://$GMR_HOSTPORT$GMR_CONTROL_PATH"

# H:MM:SS[.fff] to whole seconds; empty for anything else.
seconds_of() { printf '%s\n' "$1" | awk -F: '/^[0-9]+:[0-9][0-9]:[0-9][0-9]/ { print $1 * 3600 + $2 * 60 + int($3) }'; }
field() { printf '%s\n' "$1" | sed -n "s/^$2\t//p"; }
# Waits (at most TRIES times 0.3 s) until `status` shows state STATE; prints the last status.
wait_state() {
  local want=$1 tries=$2 out=""
  for _ in $(seq 1 "$tries"); do
    out=$("$cli" status "$device" 2>/dev/null)
    [ "$(field "$out" state)" = "$want" ] && { printf '%s\n' "$out"; return 0; }
    sleep 0.3
  done
  printf '%s\n' "$out"
  return 1
}

# The installed GStreamer plugins decode VP9 but not H.264.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=duration=30:size=160x120:rate=10 \
  -c:v libvpx-vp9 -pix_fmt yuv420p -f mp4 "$work/clip30.mp4" || fail "ffmpeg could not make the clip"

"$cli" push "$device" "$work/clip30.mp4" >"$work/out" 2>"$work/err" &
cli_pid=$!
confirmed=""
for _ in $(seq 1 100); do
  confirmed=$(grep -m1 '^mivuno-cli push: playing' "$work/err")
  [ -n "$confirmed" ] && break
  kill -0 "$cli_pid" 2>/dev/null || break
  sleep 0.2
done
[ -n "$confirmed" ] || fail "push did not confirm playing"
echo "interop-control: $confirmed"

first=$(wait_state PLAYING 10) || fail "status does not show PLAYING: $first"
p1=$(seconds_of "$(field "$first" position)") p2="" second=""
# Then until the position has moved on (at most 20 polls, 0.3 s apart).
for _ in $(seq 1 20); do
  second=$(wait_state PLAYING 10) || fail "status does not show PLAYING: $second"
  p2=$(seconds_of "$(field "$second" position)")
  [ -n "$p1" ] && [ -n "$p2" ] && [ "$p2" -gt "$p1" ] && break
  sleep 0.3
done
echo "interop-control: positions $(field "$first" position) then $(field "$second" position), duration $(field "$second" duration)"
[ -n "$p1" ] && [ -n "$p2" ] && [ "$p2" -gt "$p1" ] || fail "the position does not move on"
[ "$(field "$second" duration)" = 0:00:30 ] || fail "duration is not 0:00:30"

"$cli" pause "$device" || fail "pause exited $?"
paused=$(wait_state PAUSED_PLAYBACK 10) || fail "pause did not give PAUSED_PLAYBACK: $(field "$paused" state)"
echo "interop-control: paused at $(field "$paused" position)"

"$cli" seek "$device" 0:00:20 || fail "seek exited $?"
"$cli" resume "$device" || fail "resume exited $?"
position=""
for _ in $(seq 1 20); do
  out=$("$cli" status "$device" 2>/dev/null)
  position=$(seconds_of "$(field "$out" position)")
  [ -n "$position" ] && [ "$position" -ge 20 ] && break
  sleep 0.3
done
echo "interop-control: after seek 0:00:20 the position is ${position:-unknown} s"
[ -n "$position" ] && [ "$position" -ge 20 ] || fail "seek did not reach 20 s"

"$cli" stop "$device" || fail "stop exited $?"
stopped=$(wait_state STOPPED 10) || fail "stop did not give STOPPED: $(field "$stopped" state)"
echo "interop-control: STOPPED"

# gmediarender has RenderingControl: its path comes from the description.
"$cli" volume "$GMR_DESCRIPTION_URL" 30 2>"$work/volume.err" || { cat "$work/volume.err" >&2; fail "volume 30 failed"; }
volume=$("$cli" volume "$GMR_DESCRIPTION_URL" 2>>"$work/volume.err") || { cat "$work/volume.err" >&2; fail "GetVolume failed"; }
echo "interop-control: volume reads $volume"
[ "$volume" = 30 ] || fail "volume reads $volume, not 30"
described=$("$cli" status "$GMR_DESCRIPTION_URL" 2>/dev/null) || fail "status through the description failed"
[ "$(field "$described" volume)" = 30 ] || fail "status does not show volume 30"

# A bare IP is found by a unicast search; so is the device that `search --host` asks.
"$cli" volume "$GMR_IP" 35 2>"$work/bare.err" || { cat "$work/bare.err" >&2; fail "volume 35 by bare IP failed"; }
bare=$("$cli" status "$GMR_IP" 2>>"$work/bare.err") || { cat "$work/bare.err" >&2; fail "status by bare IP failed"; }
[ "$(field "$bare" volume)" = 35 ] || fail "status by bare IP does not show volume 35"
asked=$("$cli" search --host "$GMR_IP" 2>"$work/host.err") || { cat "$work/host.err" >&2; fail "search --host exited $?"; }
printf '%s\n' "$asked" | grep -qF "$device" || fail "search --host does not list $device: $asked"
echo "interop-control: bare IP and search --host find the renderer"

# The trap: after the clip and a stop, the renderer keeps the clip's duration; a dead address (a port where
# nothing listens) must not be taken as playing on that duration: refused (1) or unconfirmed (3), never 0.
"$cli" stop "$device" >/dev/null 2>&1
dead="http://$GMR_CLIENT_IP:9/none.mp4"
"$cli" push "$device" "$dead" --wait 5 >"$work/dead.out" 2>"$work/dead.err"
dead_status=$?
echo "interop-control: push of $dead exited $dead_status: $(tr '\n' ' ' <"$work/dead.err")"
grep -q '^mivuno-cli push: playing' "$work/dead.err" && fail "push of a dead address said playing"
[ "$dead_status" -eq 1 ] || [ "$dead_status" -eq 3 ] || fail "push of a dead address exited $dead_status"

kill -TERM "$cli_pid"
wait "$cli_pid"
status=$?
cli_pid=""
[ "$status" -eq 0 ] || fail "push exited $status after SIGTERM"
echo "interop-control: push, status, pause, seek, stop and volume all work on gmediarender"

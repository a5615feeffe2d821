#!/usr/bin/env bash
# The fake Cast receiver, announced by avahi in a network namespace, first driven by a real sender
# (pychromecast), then by mivuno-cli: listed once by search, push confirmed, every control reaching it, each
# scripted failure reported, a dead receiver exit 3, and every connection ended.
# Usage: avahi-netns --type _googlecast._tcp --txt ... --serve fake_cast_receiver.sh -- castv2_interop.sh CLI
set -uo pipefail
cli=$1 here=$(dirname "$0")
log="$AVAHI_WORK/cast.log"
fail() { [ -n "${push_pid:-}" ] && kill "$push_pid" 2>/dev/null; echo "castv2 interop: $*"; echo "--- receiver log"; cut -c1-300 "$log"; cat "$AVAHI_WORK/serve.log"; exit 1; }
for _ in $(seq 1 100); do grep -qx ready "$log" 2>/dev/null && break; sleep 0.1; done
grep -qx ready "$log" 2>/dev/null || fail "the fake receiver did not start"
url="http://10.232.0.2:8080/clip.mp4"

/usr/bin/python3 "$here/castv2_sender_check.py" "$AVAHI_NAME" "$url" || fail "the real sender cannot drive the fake"
echo "castv2 interop: the real sender drove the fake"

found=$("$cli" search --seconds 3)
echo "$found"
line=$(printf 'cast://%s:%s\t%s' "$AVAHI_IP" "$AVAHI_PORT" "$AVAHI_NAME")
[ "$(printf '%s\n' "$found" | grep -cxF "$line")" -eq 1 ] || fail "search did not list \"$line\" once"

dev="cast://$AVAHI_IP:$AVAHI_PORT"
run() {  # EXPECTED-STATUS ARGS...: runs mivuno-cli within 30 s and checks its exit status
  local want=$1; shift
  out=$(timeout 30 "$cli" "$@" 2>&1); got=$?
  echo "\$ mivuno-cli $* -> $got"; [ -n "$out" ] && echo "$out"
  [ "$got" -eq "$want" ] || fail "mivuno-cli $* exited $got, not $want"
}
seen() { grep -q -- "$1" "$log" || fail "the receiver never got $2"; }

run 0 push "$dev" "$url"
seen "^$AVAHI_PORT media LOAD .*\"contentId\": *\"$url\"" "the LOAD"
run 0 status "$dev"
printf '%s\n' "$out" | grep -qx $'state\tPLAYING' || fail "status did not say PLAYING"
printf '%s\n' "$out" | grep -qx $'duration\t0:10:00' || fail "status did not give the duration"
printf '%s\n' "$out" | grep -qxF "uri	$url" || fail "status did not give the media address"
run 0 pause "$dev"; seen "^$AVAHI_PORT media PAUSE " "PAUSE"
run 0 status "$dev"; printf '%s\n' "$out" | grep -qx $'state\tPAUSED_PLAYBACK' || fail "status did not say PAUSED_PLAYBACK"
run 0 resume "$dev"; seen "^$AVAHI_PORT media PLAY " "PLAY"
run 0 seek "$dev" 0:01:40; seen "^$AVAHI_PORT media SEEK .*\"currentTime\": *100" "SEEK 100"
run 0 volume "$dev" 35; seen "^$AVAHI_PORT receiver SET_VOLUME .*\"level\": *0.35" "SET_VOLUME 0.35"
run 0 volume "$dev"; [ "$out" = 35 ] || fail "volume did not read back 35"
run 0 mute "$dev" on; seen "^$AVAHI_PORT receiver SET_VOLUME .*\"muted\": *true" "SET_VOLUME muted"
run 0 status "$dev"; printf '%s\n' "$out" | grep -qx $'mute\ton' || fail "status did not say muted"
# A bare IP: the receiver there is found by mDNS.
run 0 status "$AVAHI_IP"; printf '%s\n' "$out" | grep -qxF "uri	$url" || fail "status of the bare IP did not reach the receiver"
run 0 stop "$AVAHI_IP"; seen "^$AVAHI_PORT media STOP " "STOP"

# A local file: served on the address facing the receiver, with any origin allowed (the receiver's player is
# a web page), until SIGTERM; the .srt beside it goes as a WebVTT text track, served converted.
head -c 4096 /dev/zero >"$AVAHI_WORK/clip.mp4"
printf '\xef\xbb\xbf1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n' >"$AVAHI_WORK/clip.srt"
push_file() {  # DEVICE FILE: starts the push of FILE in the background and waits (30 s at most) for the served
  # address it prints; sets served and push_pid
  # The last push's output goes first: the background job may not have emptied the files yet when they are
  # first looked at. The address is taken once its whole line is there.
  rm -f "$AVAHI_WORK/push.out" "$AVAHI_WORK/push.err"
  "$cli" push "$1" "$2" >"$AVAHI_WORK/push.out" 2>"$AVAHI_WORK/push.err" &
  push_pid=$!
  for _ in $(seq 1 300); do
    [ "$(wc -l <"$AVAHI_WORK/push.out" 2>/dev/null || echo 0)" -ge 1 ] && break
    kill -0 "$push_pid" 2>/dev/null || break
    sleep 0.1
  done
  served=$(head -1 "$AVAHI_WORK/push.out")
  cat "$AVAHI_WORK/push.err"
  [ -n "$served" ] || { kill "$push_pid"; fail "push of $2 printed no address"; }
}
end_push() {  # ends the push started by push_file with SIGTERM; it must exit 0
  kill -TERM "$push_pid"; wait "$push_pid"; local status=$?
  [ "$status" -eq 0 ] || fail "push of a file exited $status"
}
push_file "$dev" "$AVAHI_WORK/clip.mp4"
seen "^$AVAHI_PORT media LOAD .*\"contentId\": *\"$served\"" "the LOAD of the served file"
seen "^$AVAHI_PORT media LOAD .*\"activeTrackIds\"" "the subtitle track in the LOAD"
seen "^$AVAHI_PORT track ok http://.*/clip.srt" "a subtitle track it could read"
headers=$(curl -sS -I --max-time 5 "$served")
end_push
printf '%s\n' "$headers" | grep -qi '^Access-Control-Allow-Origin: \*' || fail "the served file allows no origin: $headers"
echo "castv2 interop: the file was served with any origin allowed"

# A Matroska file with AC3 sound, which a receiver's web player does not play: through the bridge as a live
# HLS playlist of MPEG-TS segments (the Matroska remuxed, the AC3 made AAC), which the receiver's player
# begins (its playlist and first segments fetched, each with any origin allowed).
ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 10 -c:v libx264 -preset ultrafast -g 25 -c:a ac3 "$AVAHI_WORK/clip.mkv" || fail "ffmpeg made no Matroska clip"
push_file "$dev" "$AVAHI_WORK/clip.mkv"
case "$served" in */bridge/*/index.m3u8) ;; *) kill "$push_pid"; fail "the Matroska clip was not bridged: $served" ;; esac
grep -q "via transcode: video h264 copied, audio ac3.aac" "$AVAHI_WORK/push.err" || { kill "$push_pid"; fail "the bridge's path was not told"; }
seen "^$AVAHI_PORT media LOAD .*\"contentType\": *\"application/vnd.apple.mpegurl\"" "the LOAD of the playlist"
seen "^$AVAHI_PORT hls ok 2 " "a playlist its player could begin"
# The .srt beside the Matroska file goes with the bridged video as its text track.
[ "$(grep -c "^$AVAHI_PORT track ok http://.*/clip.srt" "$log")" -ge 2 ] || fail "the bridged clip's subtitle track was not shown"
run 0 status "$dev"; printf '%s\n' "$out" | grep -qx $'state\tPLAYING' || { kill "$push_pid"; fail "the bridged clip is not PLAYING"; }
end_push
echo "castv2 interop: the Matroska clip played through the bridge's HLS"

# A receiver that plays nothing but HLS: the direct push of an MP4 is refused, then the same file goes
# through the bridge (every stream copied) and plays.
ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 10 -c:v libx264 -preset ultrafast -g 25 -c:a aac "$AVAHI_WORK/plain.mp4" || fail "ffmpeg made no MP4 clip"
push_file "cast://$AVAHI_IP:8017" "$AVAHI_WORK/plain.mp4"
grep -q "the direct push was refused; trying once more through the bridge" "$AVAHI_WORK/push.err" || { kill "$push_pid"; fail "the refusal did not lead to the bridge"; }
case "$served" in */bridge/*/index.m3u8) ;; *) kill "$push_pid"; fail "the MP4 was not bridged after the refusal: $served" ;; esac
seen "^8017 hls ok 2 " "the bridged MP4's playlist"
end_push
echo "castv2 interop: a refused MP4 played through the bridge"

run 1 push "cast://$AVAHI_IP:8010" "$url"
printf '%s\n' "$out" | grep -q "^error: .*LOAD_FAILED: NOT_SUPPORTED" || fail "the refusal's reason was not shown"
run 1 push "cast://$AVAHI_IP:8014" "$url"
printf '%s\n' "$out" | grep -q "^error: .*ERROR" || fail "the IDLE ERROR ending was not shown"
run 3 push "cast://$AVAHI_IP:8011" "$url"
run 3 push "cast://$AVAHI_IP:8012" "$url"
run 0 push "cast://$AVAHI_IP:8013" "$url"
run 1 status "cast://$AVAHI_IP:8015"
printf '%s\n' "$out" | grep -q "64 KiB" || fail "the long frame was not named"
run 1 status "cast://$AVAHI_IP:8016"
printf '%s\n' "$out" | grep -q "not JSON" || fail "the bad JSON was not named"
run 3 status "cast://$AVAHI_IP:8099"
run 3 push "cast://$AVAHI_IP:8099" "$url"

# Every connection the receivers saw has ended (mivuno-cli leaves none open behind it).
for _ in $(seq 1 50); do
  opened=$(grep -c " open " "$log"); closed=$(grep -c " closed " "$log")
  [ "$opened" -eq "$closed" ] && break
  sleep 0.1
done
[ "$opened" -eq "$closed" ] || fail "$opened connections opened, $closed ended"
echo "castv2 interop: passed ($opened connections, all ended)"

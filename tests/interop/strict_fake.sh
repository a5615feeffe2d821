#!/usr/bin/env bash
# The strict renderer fake does what it promises, driven directly with SOAP: each refusal with its code, then
# a clean push that plays, and the controls the next checks lean on (pause, seek, volume, mute, stop). Keeps
# the fake honest, so a product check that fails against it fails for the product's sake.
# Usage (inside strict-renderer-netns, through tests/interop/run): strict_fake.sh MIVUNO-CLI
. "$(dirname "$0")/lib.sh"
interop_serve
good="$clip_url/clip.mp4" bin="$clip_url/clip.bin"
didl() { /usr/bin/python3 "$support/upnp_soap.py" --didl "$1" "$2" "$1"; }
expect_fault() {  # CODE WHAT ACTION ARG...
  local code=$1 what=$2 err
  shift 2
  err=$(interop_avt "$@" 2>&1 >/dev/null)
  [ "${err%% *}" = fault ] && [ "$(echo "$err" | cut -d' ' -f2)" = "$code" ] ||
    interop_fail "$what: wanted fault $code, got: ${err:-success}"
  echo "interop($peer): $what: $err"
}
expect_value() {  # NAME WANTED ACTION ARG...
  local name=$1 wanted=$2 got
  shift 2
  got=$(interop_avt "$@" | sed -n "s/^$name=//p")
  [ "$got" = "$wanted" ] || interop_fail "$1: wanted $name=$wanted, got ${got:-nothing}"
}
rc() { /usr/bin/python3 "$support/upnp_soap.py" "$RENDERER_HOSTPORT" "$RENDERER_RC_CONTROL_PATH" "$RENDERER_RC_SERVICE" "$@"; }

expect_fault 701 "Stop when idle" Stop
expect_fault 701 "Play without a URI" Play Speed=1
expect_fault 714 "protocolInfo video/*" SetAVTransportURI "CurrentURI=$good" "CurrentURIMetaData=$(didl "$good" 'video/*')"
expect_fault 714 "a HEAD answered application/octet-stream" SetAVTransportURI "CurrentURI=$bin" \
  "CurrentURIMetaData=$(didl "$bin" video/mp4)"
expect_fault 402 "metadata that is not well-formed" SetAVTransportURI "CurrentURI=$good" \
  "CurrentURIMetaData=<DIDL-Lite><item><res protocolInfo=\"http-get:*:video/mp4:*\">a&b</res></item></DIDL-Lite>"
expect_fault 714 "an address nobody serves" SetAVTransportURI "CurrentURI=$clip_url/missing.mp4" \
  "CurrentURIMetaData=$(didl "$clip_url/missing.mp4" video/mp4)"
grep -q "HEAD /clip.bin " "$clip_requests" || interop_fail "the fake did not ask the media server with a HEAD"
[ "$(interop_strict_count soap Play)" -eq 1 ] || interop_fail "the log does not hold exactly the one Play sent"

interop_avt SetAVTransportURI "CurrentURI=$good" "CurrentURIMetaData=$(didl "$good" video/mp4)" >/dev/null ||
  interop_fail "a clean SetAVTransportURI was refused"
expect_value CurrentURI "$good" GetMediaInfo
expect_value CurrentTransportState STOPPED GetTransportInfo
interop_avt Play Speed=1 >/dev/null || interop_fail "Play was refused"
interop_wait_playing 20 || interop_fail "the fake did not play"
[ "$(interop_strict_count media-get)" -ge 1 ] || interop_fail "the fake did not GET the media on Play"
expect_value TrackDuration 0:00:10 GetPositionInfo
interop_avt Pause >/dev/null || interop_fail "Pause was refused"
expect_value CurrentTransportState PAUSED_PLAYBACK GetTransportInfo
interop_avt Seek Unit=REL_TIME Target=0:00:05 >/dev/null || interop_fail "Seek was refused"
expect_value RelTime 0:00:05 GetPositionInfo
expect_fault 710 "Seek by track number" Seek Unit=TRACK_NR Target=1
rc SetVolume Channel=Master DesiredVolume=37 >/dev/null || interop_fail "SetVolume was refused"
[ "$(rc GetVolume Channel=Master | sed -n 's/^CurrentVolume=//p')" = 37 ] || interop_fail "GetVolume did not read 37"
rc SetMute Channel=Master DesiredMute=1 >/dev/null || interop_fail "SetMute was refused"
[ "$(rc GetMute Channel=Master | sed -n 's/^CurrentMute=//p')" = 1 ] || interop_fail "GetMute did not read 1"
interop_avt Stop >/dev/null || interop_fail "Stop while paused was refused"
expect_value CurrentTransportState STOPPED GetTransportInfo
# A SOAPACTION that does not name the action is refused as a strict set does.
reply=$(curl -s -m 3 -X POST -H 'Content-Type: text/xml; charset="utf-8"' -H "SOAPACTION: \"$RENDERER_AVT_SERVICE#Play\"" \
  --data-binary "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:Stop xmlns:u=\"$RENDERER_AVT_SERVICE\"><InstanceID>0</InstanceID></u:Stop></s:Body></s:Envelope>" \
  "http://$RENDERER_HOSTPORT$RENDERER_CONTROL_PATH")
case "$reply" in *"<errorCode>401</errorCode>"*) ;; *) interop_fail "a mismatched SOAPACTION was not refused with 401" ;; esac
/usr/bin/python3 - "$RENDERER_DESCRIPTION_URL" "$RENDERER_CONTROL_PATH" "$RENDERER_FRIENDLY_NAME" <<'PY' || interop_fail "the fake's paths or name are not the long ones it promises"
import sys, urllib.parse
url, control, name = sys.argv[1:4]
path = urllib.parse.urlsplit(url).path
assert len(path) > 50 and len(control) > 100, (path, control)
assert len(name) == 40 and any(ord(c) > 127 for c in name), name
PY
echo "interop($peer): the strict fake refuses, plays and controls as promised"

#!/usr/bin/env bash
# The strict renderer fake has the television habit it was started with (INTEROP_PEER strict-HABIT), driven
# directly with SOAP: what the habit refuses or does, and the way out of it a sender can take. Keeps the fake
# honest, so a product check against a habit fails for the product's sake.
# Usage (inside strict-renderer-netns --habit HABIT, through tests/interop/run): strict_habit_fake.sh MIVUNO-CLI HABIT
. "$(dirname "$0")/lib.sh"
habit=$2
interop_serve
good="$clip_url/clip.mp4"
didl() { /usr/bin/python3 "$support/upnp_soap.py" --didl "$1" video/mp4 "$1"; }
fault_of() { interop_avt "$@" 2>&1 >/dev/null | cut -d' ' -f2; }
set_uri() { interop_avt SetAVTransportURI "CurrentURI=$good" "CurrentURIMetaData=${1-$(didl "$good")}"; }
# Waits, bounded (TRIES times 0.3 s), for the transport state STATE.
wait_state() {
  local state=$1 tries=$2
  for _ in $(seq 1 "$tries"); do
    [ "$(interop_state)" = "$state" ] && return 0
    sleep 0.3
  done
  return 1
}

case "$habit" in
  stop-unfetched)
    set_uri >/dev/null || interop_fail "SetAVTransportURI was refused"
    interop_avt Play Speed=1 >/dev/null || interop_fail "Play was refused"
    wait_state STOPPED 10 || interop_fail "the fake did not stop by itself after Play"
    [ "$(interop_strict_count media-get)" -eq 0 ] || interop_fail "the fake fetched the media"
    set_uri "" >/dev/null || interop_fail "SetAVTransportURI with empty metadata was refused"
    interop_avt Play Speed=1 >/dev/null || interop_fail "Play after empty metadata was refused"
    interop_wait_playing 20 || interop_fail "the fake did not play after empty metadata"
    ;;
  locked)
    interop_avt Stop >/dev/null 2>&1
    [ "$(fault_of SetAVTransportURI "CurrentURI=$good" "CurrentURIMetaData=$(didl "$good")")" = 705 ] ||
      interop_fail "SetAVTransportURI was not refused with 705"
    interop_avt Stop >/dev/null || interop_fail "Stop was refused while locked"
    set_uri >/dev/null || interop_fail "SetAVTransportURI after Stop was refused"
    interop_avt Play Speed=1 >/dev/null || interop_fail "Play was refused"
    interop_wait_playing 20 || interop_fail "the fake did not play after Stop"
    ;;
  ask-allow)
    set_uri >/dev/null || interop_fail "SetAVTransportURI was refused"
    interop_avt Play Speed=1 >/dev/null || interop_fail "Play was refused"
    [ "$(interop_state)" = TRANSITIONING ] || interop_fail "the fake was not TRANSITIONING while it asks"
    wait_state STOPPED 20 || interop_fail "the fake did not stop once allowed"
    [ "$(interop_strict_count media-get)" -eq 0 ] || interop_fail "the fake fetched the media before it was allowed"
    interop_avt Play Speed=1 >/dev/null || interop_fail "Play once allowed was refused"
    interop_wait_playing 20 || interop_fail "the fake did not play once allowed"
    ;;
  seek-abs-only)
    set_uri >/dev/null && interop_avt Play Speed=1 >/dev/null || interop_fail "the push was refused"
    interop_wait_playing 20 || interop_fail "the fake did not play"
    [ "$(fault_of Seek Unit=REL_TIME Target=0:00:05)" = 710 ] || interop_fail "Seek REL_TIME was not refused with 710"
    interop_avt Seek Unit=ABS_TIME Target=0:00:05 >/dev/null || interop_fail "Seek ABS_TIME was refused"
    scpd=$(/usr/bin/python3 - "$RENDERER_DESCRIPTION_URL" <<'PY'
import sys, urllib.parse, urllib.request
from xml.etree import ElementTree as ET
url = sys.argv[1]
root = ET.fromstring(urllib.request.urlopen(url, timeout=3).read())
for service in root.iter():
    if service.tag.endswith("service") and any(e.tag.endswith("serviceType") and "AVTransport" in (e.text or "") for e in service):
        path = next(e.text for e in service if e.tag.endswith("SCPDURL"))
        print(urllib.request.urlopen(urllib.parse.urljoin(url, path), timeout=3).read().decode())
PY
)
    case "$scpd" in *"<allowedValue>ABS_TIME</allowedValue>"*) ;; *) interop_fail "the description allows no ABS_TIME" ;; esac
    case "$scpd" in *"<allowedValue>REL_TIME</allowedValue>"*) interop_fail "the description allows REL_TIME" ;; esac
    ;;
  busy-set)
    set_uri >/dev/null && interop_avt Play Speed=1 >/dev/null || interop_fail "the push was refused"
    interop_wait_playing 20 || interop_fail "the fake did not play"
    [ "$(fault_of SetAVTransportURI "CurrentURI=$good" "CurrentURIMetaData=$(didl "$good")")" = 701 ] ||
      interop_fail "a SetAVTransportURI while playing was not refused with 701"
    interop_avt Stop >/dev/null || interop_fail "Stop was refused"
    set_uri >/dev/null || interop_fail "SetAVTransportURI after Stop was refused"
    ;;
  *) interop_fail "unknown habit $habit" ;;
esac
echo "interop($peer): the strict fake has the habit $habit as promised"

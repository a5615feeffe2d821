#!/usr/bin/env bash
# The fake Cast receiver as avahi-netns --serve runs it, in avahi's namespace: a test certificate made now
# (self-signed, as receivers' are) and one receiver per outcome, the announced one at AVAHI_PORT.
set -euo pipefail
here=$(dirname "$0")
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Mivuno Fake Cast" \
  -keyout "$AVAHI_WORK/cast.key" -out "$AVAHI_WORK/cast.crt" 2>/dev/null
exec /usr/bin/python3 "$here/fake_cast_receiver.py" --cert "$AVAHI_WORK/cast.crt" --key "$AVAHI_WORK/cast.key" \
  --ip "$AVAHI_IP" --log "$AVAHI_WORK/cast.log" --serve "$AVAHI_PORT=plays" --serve 8010=load-failed \
  --serve 8011=silent --serve 8012=drop-load --serve 8013=ping-storm --serve 8014=idle-error \
  --serve 8015=big-frame --serve 8016=bad-json --serve 8017=hls-only

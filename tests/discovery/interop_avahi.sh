#!/usr/bin/env bash
# Interop: a Fling service published by a real mDNS responder (avahi-daemon) is found by `mivuno-cli search`.
# Runs inside tests/discovery/avahi-netns (the client's namespace): expects exactly one line
# "fling://AVAHI_IP:AVAHI_PORT<TAB>AVAHI_NAME".
# Usage: avahi-netns --name NAME --port PORT -- interop_avahi.sh PATH/TO/mivuno-cli
set -euo pipefail
found=$("$1" search --seconds 3)
echo "interop: search printed:"; echo "$found"
expected=$(printf 'fling://%s:%s\t%s' "$AVAHI_IP" "$AVAHI_PORT" "$AVAHI_NAME")
[ "$(printf '%s\n' "$found" | grep -cxF "$expected")" -eq 1 ] || { echo "interop: not one line \"$expected\""; exit 1; }
echo "interop: found"

# Shell functions shared by the renderer runners (gmediarender-netns, rygel-netns, kodi-netns,
# strict-renderer-netns, two-network-netns): fresh network namespaces named by the runner's pid, veth links
# between them on private /24 networks with multicast routed over each link, COMMAND run in the client
# namespace under a time limit, and a teardown that kills every process left in the namespaces by pid and
# deletes the namespaces on every way out (exit, error, SIGINT/SIGTERM/SIGHUP). Source it from a bash runner:
#   . "$(dirname "${BASH_SOURCE[0]}")/netns-lib.sh"
#   netns_begin NAME           NAME is the runner's name for messages; makes $netns_work (a temporary folder,
#                              removed at the end) and sets the exit traps. Exits 77 when not root, so the
#                              tests that call a runner count as skipped where namespaces cannot be made
#                              (the tests themselves turn that into a failure under CI=true).
#   netns_add NS               a fresh namespace: lo up, IPv6 off (its address checks delay binds), deleted at
#                              the end
#   netns_link NSA IPA NSB IPB IFA IFB [METRIC]
#                              a veth pair IFA (in NSA, IPA/24) -- IFB (in NSB, IPB/24), multicast on, and
#                              224.0.0.0/4 routed over it in both namespaces (with METRIC, default 0: where a
#                              namespace has two links, each gets its route and the lower metric is the
#                              default way out); NSA and NSB may be one namespace, which holds both ends
#                              and routes multicast over IFA
#   netns_track PID            a process to kill at the end (besides everything left in the namespaces)
#   netns_fail TEXT            prints "NAME: TEXT" and exits 1
#   netns_wait_http NS URL TRIES PID
#                              waits, bounded (TRIES times 0.2 s plus each try's 1 s), until URL answers with a
#                              2xx status from inside NS; 1 when it never did or PID ended first
#   netns_start_strict_renderer NS IP LOG DOMAIN NAME [OPTION...]
#                              starts strict_renderer.py in NS on IP, port 49500, logging to LOG, its services
#                              under URN domain DOMAIN, NAME its friendly name ("" for its own); waits,
#                              bounded, until it listens; sets netns_strict_pid. OPTIONs go to the fake.
#   netns_find_renderer NS CLIENT-IP RENDERER-IP TRIES STARTED PID
#                              searches from CLIENT-IP in NS (upnp_find.py, up to TRIES searches of 5 s) until
#                              RENDERER-IP answers and its description reads, or PID ended; then exports
#                              RENDERER_IP, RENDERER_HOSTPORT, RENDERER_DESCRIPTION_URL, RENDERER_CONTROL_PATH,
#                              RENDERER_RC_CONTROL_PATH, RENDERER_AVT_SERVICE, RENDERER_RC_SERVICE (the
#                              service types as announced), RENDERER_FRIENDLY_NAME, RENDERER_CLIENT_IP and
#                              RENDERER_STARTUP_SECONDS (from STARTED, a `date +%s%N`, to the answer); 1 when
#                              it never answered. Waits (bounded, 10 s) for GetTransportInfo to answer too.
#   netns_run NS LIMIT CMD...  runs CMD in NS with a time limit of LIMIT seconds and exits with its status (124
#                              when it outlived the limit)
# The namespaces are only ever the runner's own: the machine's own namespace gets no address, route or
# multicast setting (a veth pair is made there and moved out at once).

netns_name="" netns_work="" netns_list=() netns_pids=()

netns_cleanup() {
  trap - EXIT INT TERM HUP
  local ns pids left pid
  for pid in "${netns_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for ns in "${netns_list[@]}"; do
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -n "$pids" ] && kill $pids 2>/dev/null
  done
  # Give them a moment to end, then make sure.
  for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do
    left=""
    for ns in "${netns_list[@]}"; do left="$left$(ip netns pids "$ns" 2>/dev/null)"; done
    [ -z "$left" ] && break
    sleep 0.2
  done
  for ns in "${netns_list[@]}"; do
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -n "$pids" ] && kill -9 $pids 2>/dev/null
  done
  for pid in "${netns_pids[@]}"; do kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  for ns in "${netns_list[@]}"; do ip netns del "$ns" 2>/dev/null; done
  [ -n "$netns_work" ] && rm -rf "$netns_work"
}

netns_fail() { echo "$netns_name: $*" >&2; exit 1; }

netns_begin() {
  netns_name=$1
  [ "$(id -u)" -eq 0 ] || { echo "$netns_name: needs root for network namespaces; skipped" >&2; exit 77; }
  command -v ip >/dev/null || netns_fail "ip (iproute2) is not installed"
  trap netns_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  netns_work=$(mktemp -d "/tmp/$netns_name.XXXXXX") || netns_fail "cannot make a temporary folder"
  chmod 755 "$netns_work"
}

netns_add() {
  ip netns add "$1" || netns_fail "cannot create namespace $1"
  netns_list+=("$1")
  ip netns exec "$1" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 >/dev/null
  ip netns exec "$1" ip link set lo up
}

netns_link() {
  local nsa=$1 ipa=$2 nsb=$3 ipb=$4 ifa=$5 ifb=$6
  ip link add "$ifa" type veth peer name "$ifb" || netns_fail "cannot create a veth pair"
  ip link set "$ifa" netns "$nsa" && ip link set "$ifb" netns "$nsb" || {
    ip link del "$ifa" 2>/dev/null
    netns_fail "cannot move the veth pair"
  }
  ip netns exec "$nsa" ip addr add "$ipa/24" dev "$ifa"
  ip netns exec "$nsb" ip addr add "$ipb/24" dev "$ifb"
  ip netns exec "$nsa" ip link set "$ifa" multicast on up
  ip netns exec "$nsb" ip link set "$ifb" multicast on up
  ip netns exec "$nsa" ip route add 224.0.0.0/4 dev "$ifa" metric "${7:-0}" || netns_fail "cannot route multicast over $ifa"
  [ "$nsa" = "$nsb" ] && return 0
  ip netns exec "$nsb" ip route add 224.0.0.0/4 dev "$ifb" metric "${7:-0}" || netns_fail "cannot route multicast over $ifb"
}

netns_track() { netns_pids+=("$1"); }

netns_wait_http() {
  local ns=$1 url=$2 tries=$3 pid=$4
  for _ in $(seq 1 "$tries"); do
    kill -0 "$pid" 2>/dev/null || return 1
    ip netns exec "$ns" curl -sf -m 1 -o /dev/null "$url" && return 0
    sleep 0.2
  done
  return 1
}

netns_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
netns_strict_pid=""

netns_start_strict_renderer() {
  local ns=$1 ip=$2 log=$3 domain=$4 name=$5 ready="$netns_work/strict-ready.$2"
  shift 5
  local extra=("$@")
  [ -n "$name" ] && extra+=(--name "$name")
  ip netns exec "$ns" /usr/bin/python3 "$netns_lib_dir/strict_renderer.py" --bind "$ip" --port 49500 \
    --log "$log" --ready-file "$ready" --domain "$domain" "${extra[@]}" >"$netns_work/strict.$ip.out" 2>&1 &
  netns_strict_pid=$!
  netns_track "$netns_strict_pid"
  for _ in $(seq 1 50); do
    [ -s "$ready" ] && return 0
    kill -0 "$netns_strict_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$netns_work/strict.$ip.out" >&2
  netns_fail "the strict renderer did not start on $ip"
}

netns_find_renderer() {
  local ns=$1 client_ip=$2 renderer_ip=$3 tries=$4 started=$5 pid=$6 found="" ms
  for _ in $(seq 1 "$tries"); do
    kill -0 "$pid" 2>/dev/null || return 1
    found=$(ip netns exec "$ns" /usr/bin/python3 "$netns_lib_dir/upnp_find.py" --bind "$client_ip" \
      --host "$renderer_ip" --seconds 5 2>/dev/null) && break
    found=""
  done
  [ -n "$found" ] || return 1
  eval "$found"
  # Then until its AVTransport answers (a renderer may announce itself before its player is ready).
  for _ in $(seq 1 40); do
    ip netns exec "$ns" /usr/bin/python3 "$netns_lib_dir/upnp_soap.py" "$RENDERER_HOSTPORT" "$RENDERER_CONTROL_PATH" \
      "$RENDERER_AVT_SERVICE" GetTransportInfo 2>/dev/null | grep -q '^CurrentTransportState=.' && break
    sleep 0.25
  done
  ms=$(( ($(date +%s%N) - started) / 1000000 ))
  RENDERER_STARTUP_SECONDS=$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))
  echo "$netns_name: the renderer answered after $RENDERER_STARTUP_SECONDS s at $RENDERER_DESCRIPTION_URL" >&2
  export RENDERER_IP=$renderer_ip RENDERER_HOSTPORT RENDERER_DESCRIPTION_URL RENDERER_CONTROL_PATH
  export RENDERER_RC_CONTROL_PATH RENDERER_AVT_SERVICE RENDERER_RC_SERVICE RENDERER_FRIENDLY_NAME
  export RENDERER_CLIENT_IP=$client_ip RENDERER_STARTUP_SECONDS
}

netns_run() {
  local ns=$1 limit=$2 pid
  shift 2
  # In the background and waited for, so that a signal to the runner is handled at once.
  timeout --kill-after=5 "$limit" ip netns exec "$ns" "$@" &
  pid=$!
  netns_track "$pid"
  wait "$pid"
  exit $?
}

#!/usr/bin/env bash
# A push the peer refuses is reported: `error: CODE ...` on stderr, exit 1, and no Play sent after the refusal
# (seen in the strict renderer's log; on other peers the transport must not be playing). Two cases: an address
# served as application/octet-stream (clip.bin), and a local file whose type our server cannot name (.bin).
# The push goes --via direct: the refusal itself is what is checked here (by default a refused push is tried
# once more through the bridge).
# Usage (inside a runner): refused.sh MIVUNO-CLI CODE
. "$(dirname "$0")/lib.sh"
code=$2
interop_serve
strict=0
case "$peer" in strict*) strict=1 ;; esac
check_refused() {  # WHAT DEVICE-ARGUMENT
  local what=$1 target=$2 status plays_before=0 plays_after
  [ "$strict" -eq 1 ] && plays_before=$(interop_strict_count soap Play)
  timeout 30 "$cli" push "$(interop_push_target)" "$target" --via direct >"$work/push.out" 2>"$work/push.err"
  status=$?
  echo "interop($peer): push of $what exited $status, stderr:"; cat "$work/push.err"
  [ "$status" -eq 1 ] || interop_fail "a refused push of $what exited $status, not 1"
  grep -qE "^error: $code( |$)" "$work/push.err" || interop_fail "a refused push of $what did not report \"error: $code ...\""
  if [ "$strict" -eq 1 ]; then
    plays_after=$(interop_strict_count soap Play)
    [ "$plays_after" -eq "$plays_before" ] || interop_fail "Play was sent after the refusal of $what"
  else
    case "$(interop_state)" in PLAYING|TRANSITIONING) interop_fail "the peer plays after refusing $what" ;; esac
  fi
}
check_refused "an octet-stream address" "$clip_url/clip.bin"
check_refused "a local .bin file" "$work/media/clip.bin"
echo "interop($peer): both refusals are reported and no Play follows"

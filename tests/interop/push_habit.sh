#!/usr/bin/env bash
# `mivuno-cli push DEVICE ADDRESS` plays on a television with one habit (INTEROP_PEER strict-HABIT): the push
# answers the habit, exits 0 and the peer plays. busy-set: a second push while the first plays; seek-abs-only:
# a seek after the push reaches its target in the unit the television allows.
# Usage (inside strict-renderer-netns --habit HABIT, through tests/interop/run): push_habit.sh MIVUNO-CLI HABIT
. "$(dirname "$0")/lib.sh"
habit=$2
interop_serve
target=$(interop_push_target)
push() {
  "$cli" push "$target" "$1" 2>"$work/push.err"
  local status=$?
  cat "$work/push.err" >&2
  [ "$status" -eq 0 ] || interop_fail "mivuno-cli push of $1 exited $status"
  interop_wait_playing 50 || interop_fail "the peer did not play $1"
}
push "$clip_url/clip.mp4"
case "$habit" in
  busy-set) push "$clip_url/clip.mp4?second=1" ;;
  seek-abs-only)
    "$cli" seek "$target" 0:00:05 2>"$work/seek.err" || { cat "$work/seek.err" >&2; interop_fail "the seek failed"; }
    rel=$(interop_rel_time)
    case "$rel" in 0:00:0[5-9]*) ;; *) interop_fail "the seek did not reach 0:00:05 (RelTime $rel)" ;; esac
    ;;
esac
echo "interop($peer): the push answers the habit $habit"

#!/usr/bin/env bash
# The remote page in Chromium against `mivuno-cli remote`, beside the strict fake TV: serves the clip (the
# interop checks' server), writes a list of two channels of it, and runs browser_hub_test.py in the runner's
# client namespace.
# Usage (inside tests/interop/run strict): browser_hub.sh MIVUNO-CLI
. "$(dirname "$0")/../interop/lib.sh"
interop_serve
export XDG_CONFIG_HOME="$work/config"
printf 'clip,%s/clip.mp4\nclip again,%s/clip.mp4?n=2\n' "$clip_url" "$clip_url" >"$work/list.txt"
mkdir -p "$work/folder"
cp "$work/media/clip.mp4" "$work/folder/clip.mp4"
/usr/bin/python3 "$(dirname "$0")/browser_hub_test.py" "$cli" "$work/list.txt" "$work/folder" "$RENDERER_FRIENDLY_NAME"

#!/usr/bin/env bash
# Builds and starts the launcher in a fresh client folder; without a display it runs under a
# virtual X server and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh
scripts/build.sh

client="${KESTREL_DEMO_DIR:-$root/build/demo-client}"
mkdir -p "$client"
cp "$root/build/dev/src/app/Kestrel" "$client/Kestrel"
cd "$client"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec ./Kestrel
fi

shot="$root/build/screenshot.png"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  ./Kestrel & pid=$!
  sleep "${KESTREL_DEMO_SECONDS:-6}"
  import -window root "$0"
  kill "$pid"; wait "$pid" 2>/dev/null || true
' "$shot"
echo "No display: the launcher ran under xvfb-run; screenshot saved to $shot"

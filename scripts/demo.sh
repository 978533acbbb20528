#!/usr/bin/env bash
# The launcher end to end on this machine: publishes the sample client, starts the local
# stand-in servers, and runs the launcher in a fresh client folder pointed at them. Without a
# display the update runs in the console and the window is photographed under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh
scripts/build.sh

bin="$root/build/dev"
publish="$bin/tools/publish/kestrel-publish"
devserver="$bin/tools/devserver/kestrel-devserver"
update="$bin/tools/update/kestrel-update"
web="$root/build/demo-web"
client="${KESTREL_DEMO_DIR:-$root/build/demo-client}"

# The whole client, and the system folder alone for the launcher's second update source.
"$publish" assets/sample-client "$web/updater/client" --rev 1 --critical "System/*"
stage="$root/build/demo-stage/system-only"
rm -rf "$stage" && mkdir -p "$stage" && cp -a assets/sample-client/System "$stage/"
"$publish" "$stage" "$web/updater/system" --rev 1 --critical "System/*"

port=8080
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
  port=$((port + 1))
  [[ $port -le 8180 ]] || { echo "demo: no free port between 8080 and 8180" >&2; exit 1; }
done

env_file="$root/build/demo-devserver.env"
log_file="$root/build/demo-devserver.log"
: >"$env_file"
"$devserver" --address 127.0.0.1 --port "$port" --root "$web" >"$env_file" 2>"$log_file" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [[ $(grep -c '^export ' "$env_file") -eq 3 ]] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "demo: kestrel-devserver did not start:" >&2
    cat "$log_file" >&2
    exit 1
  fi
  sleep 0.1
done
[[ $(grep -c '^export ' "$env_file") -eq 3 ]] || { echo "demo: kestrel-devserver gave no address" >&2; exit 1; }
# shellcheck disable=SC1090
source "$env_file"
echo "demo: stand-in servers at $KESTREL_PROJECT_WEB_HOST (web root $web)"

if [[ -z "${KESTREL_DEMO_DIR:-}" ]]; then
  rm -rf "$client"
fi
mkdir -p "$client"
cp "$bin/src/app/Kestrel" "$client/Kestrel"
cd "$client"

# The embedded browser refuses its sandbox to an administrator.
if [[ $(id -u) -eq 0 ]]; then
  export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" QTWEBENGINE_DISABLE_SANDBOX=1
fi

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "demo: launcher in $client; press the update button and pick «Клиент» to fetch the sample client"
  ./Kestrel
  exit 0
fi

if [[ -x "$update" ]]; then
  echo "demo: no display; updating $client with kestrel-update"
  "$update" --dir "$client" --url "$KESTREL_PROJECT_WEB_HOST/updater/client/" ||
    echo "demo: kestrel-update ended with exit code $?" >&2
else
  echo "demo: $update is not built yet; skipping the console update"
fi

shot="$root/build/screenshot.png"
# shellcheck disable=SC2016 # the inner script expands its own variables
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  ./Kestrel & pid=$!
  sleep "${KESTREL_DEMO_SECONDS:-6}"
  import -window root "$0"
  kill "$pid"; wait "$pid" 2>/dev/null || true
' "$shot"
echo "demo: no display: the launcher ran under xvfb-run; screenshot saved to $shot"

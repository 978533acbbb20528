#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the web view tests under a virtual X server).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset dev --timeout 300

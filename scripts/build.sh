#!/usr/bin/env bash
# Configures and builds the dev preset (shared by the demo and the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f build/dev/build.ninja ]] || cmake --preset dev >/dev/null
cmake --build --preset dev

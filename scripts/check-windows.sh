#!/usr/bin/env bash
# Keeps the Windows side reachable: compiles the Windows platform source for syntax with MinGW
# against the Qt headers (no Windows Qt is needed). Installs the cross compiler when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  sudo=(); [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq g++-mingw-w64-x86-64-posix >/dev/null
fi
qt=$(dirname "$(find /usr/include -maxdepth 3 -type d -name QtCore -path '*qt6*' | head -n 1)")
x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wno-attributes -DUNICODE -D_UNICODE \
  -I src -I "$qt" -I "$qt/QtCore" -I "$qt/QtNetwork" src/platform/Platform_win.cpp
echo "src/platform/Platform_win.cpp compiles for Windows"

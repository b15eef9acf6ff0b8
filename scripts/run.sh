#!/usr/bin/env bash
# Installs what is missing, builds Zentora and starts it. Arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DZENTORA_BUILD_TESTS=OFF
exe="${ZENTORA_BUILD_DIR:-$root/build}/src/app/zentora"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # No display (a server or CI box): give the window a virtual one.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$exe" "$@"
fi
exec "$exe" "$@"

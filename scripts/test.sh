#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# The tests run inside a private D-Bus session with an unlocked gnome-keyring,
# so the credential-store tests meet a real Secret Service.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DZENTORA_BUILD_TESTS=ON
build="${ZENTORA_BUILD_DIR:-$root/build}"

# A short fuzzing run of the parsers that read outside input and of the reply
# view (before the test suite, so the suite's summary stays the last thing
# printed).
"$root/scripts/fuzz.sh"

runtime="$(mktemp -d)"
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export ZENTORA_BUILD_DIR="$build"
exec dbus-run-session -- bash -c '
  eval "$(echo | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  cd "$ZENTORA_BUILD_DIR"
  ctest --output-on-failure --parallel "$(nproc)" "$@"
' ctest "$@"

#!/usr/bin/env bash
# Runs a command inside a private session: its own D-Bus session bus, an
# unlocked Secret Service (gnome-keyring) and a throw-away HOME, so that no
# real keyring or configuration is touched. Usage: test-session.sh CMD…
set -euo pipefail
if [ -z "${PELKAN_IN_SESSION:-}" ]; then
  export PELKAN_IN_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d /tmp/pelkan-home.XXXXXX)
trap 'kill "${GNOME_KEYRING_PID:-}" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
# A non-empty password: an empty one leaves no login collection.
eval "$(printf 'pelkan-test' | gnome-keyring-daemon --unlock --components=secrets | sed 's/^/export /')"
"$@"

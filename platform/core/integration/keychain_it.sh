#!/bin/sh
# Runs the keychain integration program against a real Secret Service: a
# private session bus and a throwaway, unlocked keyring in a temporary HOME.
# Exits 77 (skipped) when the bus or the keyring daemon cannot be started.
# Usage: keychain_it.sh <program>
set -u
prog=$1

for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

home=$(mktemp -d "${TMPDIR:-/tmp}/refloom-keyring.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/run"
chmod 700 "$home/run"
HOME=$home
XDG_CONFIG_HOME=$home/.config
XDG_DATA_HOME=$home/.local/share
XDG_CACHE_HOME=$home/.cache
XDG_RUNTIME_DIR=$home/run
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

if ! dbus-run-session -- true >/dev/null 2>&1; then
  echo "SKIP: dbus-run-session cannot start a session bus here"
  exit 77
fi

KEYCHAIN_IT_PROGRAM=$prog
export KEYCHAIN_IT_PROGRAM
dbus-run-session -- sh -c '
  if ! printf %s throwaway | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
    echo "SKIP: gnome-keyring-daemon did not start"
    exit 77
  fi
  exec "$KEYCHAIN_IT_PROGRAM"
'
# (The bus may print a harmless "Failed to set fd limit" line.)

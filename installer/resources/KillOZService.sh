#!/bin/sh
# Stops the Services provider of this installation before its entry is replaced or
# removed: the processes of this user whose program is that provider's file, by id.
provider="$(cd "$(dirname "$0")/../../.." && pwd)/bin/refloom-service"
[ -x "$provider" ] || exit 0
for process in /proc/[0-9]*; do
  [ "$(readlink "$process/exe" 2>/dev/null)" = "$provider" ] || continue
  [ "$(stat -c %u "$process")" = "$(id -u)" ] || continue
  kill "${process#/proc/}" 2>/dev/null || true
done
exit 0

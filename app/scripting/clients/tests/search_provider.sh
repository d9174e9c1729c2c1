#!/usr/bin/env bash
# The desktop search on a private session bus: a library open in a running headless Refloom
# takes part (its record files written at opening), the search provider answers GNOME
# Shell's query and KRunner's with its references, and opening the chosen one selects it in
# the program.
#   search_provider.sh REFLOOM REFLOOM-SCRIPT REFLOOM-SEARCH-PROVIDER
set -euo pipefail
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} || ${1:-} != --on-bus ]]; then
  command -v dbus-run-session >/dev/null || { echo "no dbus-run-session"; exit 77; }
  exec dbus-run-session -- bash "$0" --on-bus "$@"
fi
shift
refloom=$1
script=$2
provider=$3
work=$(mktemp -d)
export HOME=$work/home XDG_RUNTIME_DIR=$work/run REFLOOM_PROGRAM=$refloom
mkdir -p "$HOME/.config/Refloom" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
  "$script" --no-launch quit >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
bus=org.refloom.Refloom.SearchProvider
object=/org/refloom/Refloom/SearchProvider
call() { gdbus call --session --dest "$bus" --object-path "$object" --method "$@"; }

"$refloom" --make-sample-library "$work/Coast.ozk" >/dev/null
# Every library takes part in the desktop search, asked nothing, as the user chooses it.
# Read whole first: with pipefail, grep -q stopping early could fail the pipeline.
grep -q "every library you open takes part" <<<"$("$refloom" --desktop-search always)" ||
  fail "the choice is said"
grep -q "<key>SupportSpotlightPref</key>" "$HOME/.config/Refloom/com.PellhamOvalith.Refloom.plist" ||
  fail "the choice is kept with the preferences"
"$refloom" --headless "$work/Coast.ozk" >"$work/refloom.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
  "$script" --no-launch get all --document Coast >/dev/null 2>&1 && break
  sleep 0.1
done
records=$("$script" --no-launch get all --document Coast)
[[ $(jq length <<<"$records") == 4 ]] || fail "the library is open: $records"
[[ -f $work/Coast.Data/SpotLight/.full_info_spotlight ]] || fail "the record files were written"

"$provider" &
pids+=($!)
gdbus wait --session --timeout 20 "$bus" || fail "the provider takes its name"

results=$(call org.gnome.Shell.SearchProvider2.GetInitialResultSet "['NITRATE', 'groundwater']")
file=$(sed -n "s/.*'\([^']*\.qs1\)'.*/\1/p" <<<"$results")
[[ -n $file ]] || fail "a result for the query: $results"
[[ $(grep -o "\.qs1" <<<"$results" | wc -l) == 1 ]] || fail "one result: $results"
metas=$(call org.gnome.Shell.SearchProvider2.GetResultMetas "['$file']")
grep -q "Seasonal variation of nitrate in groundwater" <<<"$metas" || fail "its name: $metas"
grep -q "Journal Article" <<<"$metas" || fail "its kind: $metas"
none=$(call org.gnome.Shell.SearchProvider2.GetInitialResultSet "['nitrate', 'no-such-word']")
[[ $none == "(@as [],)" ]] || fail "every term must match: $none"
narrowed=$(call org.gnome.Shell.SearchProvider2.GetSubsearchResultSet "['$file']" "['nitrate']")
grep -q "$file" <<<"$narrowed" || fail "the narrowed search keeps it: $narrowed"
krunner=$(call org.kde.krunner1.Match "estuaries tide")
grep -q "Tide-driven sediment transport" <<<"$krunner" || fail "KRunner's match: $krunner"

# The chosen result opens its record in the running program: it is the one selected.
number=$(basename "$file" .qs1)
number=${number##*.}
call org.gnome.Shell.SearchProvider2.ActivateResult "$file" "['nitrate']" 0 >/dev/null
for _ in $(seq 100); do
  selected=$("$script" --no-launch get selected --document Coast)
  [[ $selected == "[\"$(jq -r '.[0]' <<<"$records" | cut -d: -f1):$number\"]" ]] && break
  sleep 0.1
done
[[ $selected == "[\"$(jq -r '.[0]' <<<"$records" | cut -d: -f1):$number\"]" ]] ||
  fail "the record is selected: $selected"

# A record changed in the program is found by its new words.
"$script" --no-launch set-field Title --record-id "$(jq -r '.[0]' <<<"$records")" \
  --contents "Brackish lagoons of the northern coast" >/dev/null
for _ in $(seq 50); do
  found=$(call org.gnome.Shell.SearchProvider2.GetInitialResultSet "['lagoons']")
  grep -q "\.qs1" <<<"$found" && break
  sleep 0.1
done
grep -q "\.qs1" <<<"$found" || fail "the changed record is found: $found"
echo "desktop search: every answer as expected"

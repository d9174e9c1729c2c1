#!/usr/bin/env bash
# A script's session with a running headless Refloom through refloom-script: open a library,
# import a file, search, make a group, set a field, format a bibliography to RTF, reading
# each answer as JSON; then the errors and the "nothing" answers, and the program started by
# the client itself.
#   script_session.sh REFLOOM REFLOOM-SCRIPT
set -euo pipefail
refloom=$1
script=$2
work=$(mktemp -d)
export HOME=$work/home XDG_RUNTIME_DIR=$work/run REFLOOM_PROGRAM=$refloom
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pid=
cleanup() {
  "$script" --no-launch quit >/dev/null 2>&1 || true
  if [[ -n $pid ]]; then
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
expect() {  # expect DESCRIPTION ACTUAL WANTED
  [[ "$2" == "$3" ]] || fail "$1: got $2, wanted $3"
}

cat > "$work/marsh.ris" <<'RIS'
TY  - JOUR
AU  - Quillfeather, Annabel
AU  - Moss, Tobiah
PY  - 2019
TI  - Sediment in tidal marshes
JO  - Estuary Letters
VL  - 12
SP  - 33
EP  - 41
ER  - 
TY  - BOOK
AU  - Brightwater, Osric
PY  - 2021
TI  - A field guide to salt meadows
PB  - Northbank Press
CY  - Leeds
ER  - 
RIS
"$refloom" --make-sample-library "$work/Marsh.ozk" >/dev/null

"$refloom" --headless >"$work/refloom.log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  "$script" --no-launch output-style-count >/dev/null 2>&1 && break
  sleep 0.1
done
"$script" --no-launch output-style-count >/dev/null || fail "the headless program does not answer"

expect "open" "$("$script" --no-launch open "$work/Marsh.ozk")" null
imported=$("$script" --no-launch import "$work/marsh.ris" --document Marsh.ozk)
expect "imported" "$(jq length <<<"$imported")" 2
first=$(jq -r '.[0]' <<<"$imported")
second=$(jq -r '.[1]' <<<"$imported")
expect "the library's records" "$("$script" --no-launch get all --document Marsh | jq length)" 6
expect "the shown records are the imported" "$("$script" --no-launch get shown --document Marsh)" \
  "$imported"

found=$("$script" --no-launch find Quillfeather --field Author)
expect "found by author" "$found" "[\"$first\"]"
expect "found anywhere" "$("$script" --no-launch find "salt meadows" | jq length)" 1
expect "found in no field" "$("$script" --no-launch find "no such words anywhere")" "[]"

expect "post" "$("$script" --no-launch post "$first" "$second" --window Marsh.ozk \
  --group "Marsh reading" --type CUSTOM)" null
expect "the group's records" "$("$script" --no-launch get-group "Marsh reading" --type CUSTOM \
  --window Marsh.ozk | jq -c .)" "$(jq -c . <<<"$imported")"
expect "the group's name differs in case" \
  "$("$script" --no-launch get-group "marsh reading" --type CUSTOM --window Marsh.ozk)" "[]"
"$script" --no-launch get-groups --window Marsh.ozk --rec-id "$first" | jq -e 'index("Marsh reading")' \
  >/dev/null || fail "the record's groups name the new group"

expect "set a field" "$("$script" --no-launch set-field title --record-id "$first" \
  --contents "Sediment in tidal marshes, revised")" '"Sediment in tidal marshes, revised"'
expect "read it back" "$("$script" --no-launch field Title --record-id "$first")" \
  '"Sediment in tidal marshes, revised"'
expect "the type" "$("$script" --no-launch field "REFERENCE TYPE" --record-id "$second")" '"Book"'
expect "a field no record has" "$("$script" --no-launch field Colour --record-id "$first")" null

expect "bibliography" "$("$script" --no-launch format-bibliography "$first" "$second" \
  --style "APA 7th" --file "$work/Marsh.rtf")" null
grep -q '^{\\rtf1' <<<"$(head -c 6 "$work/Marsh.rtf")" || fail "the bibliography is RTF"
text=$(pandoc -f rtf -t plain --wrap=none "$work/Marsh.rtf")
grep -q "Brightwater, O. (2021). A field guide to salt meadows. Northbank Press." <<<"$text" ||
  fail "the bibliography reads: $text"
grep -q "Sediment in tidal marshes, revised" <<<"$text" || fail "the stored field is formatted"

set +e
answer=$("$script" --no-launch get all --document "No Such Library")
status=$?
set -e
expect "an error exits with 1" "$status" 1
expect "and says why" "$(jq -r .error <<<"$answer")" 'no open library is "No Such Library"'
set +e
"$script" --no-launch find >/dev/null 2>&1
status=$?
set -e
expect "wrong arguments exit with 2" "$status" 2

expect "quit" "$("$script" --no-launch quit)" null
wait "$pid" || fail "the program did not quit cleanly"
pid=
set +e
"$script" --no-launch output-style-count >/dev/null
status=$?
set -e
expect "nothing runs now" "$status" 1

# Without a program running, the client starts one without windows.
expect "started by the client" "$("$script" output-style-count)" 10
expect "quit again" "$("$script" --no-launch quit)" null
echo "script session: every answer as expected"

#!/usr/bin/env bash
# The Services through refloom-service with a running headless Refloom: find a text's
# references and take the chosen one's temporary citation after the text, the citations of
# the selected references, and an RTF paper held in a file of the user's own only while
# Refloom scans it.
#   service_session.sh REFLOOM REFLOOM-SCRIPT REFLOOM-SERVICE
set -euo pipefail
refloom=$1
script=$2
service=$3
work=$(mktemp -d)
export HOME=$work/home XDG_RUNTIME_DIR=$work/run REFLOOM_PROGRAM=$refloom
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pid=
scanner=
cleanup() {
  "$script" --no-launch quit >/dev/null 2>&1 || true
  for p in $pid $scanner; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill "$p" 2>/dev/null || true
  done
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
PY  - 2019
TI  - Sediment in tidal marshes
JO  - Estuary Letters
ER  - 
TY  - BOOK
AU  - Brightwater, Osric
PY  - 2021
TI  - A field guide to salt meadows
PB  - Northbank Press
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

set +e
"$service" find Quillfeather --choose 1 >"$work/out" 2>"$work/err" </dev/null
status=$?
set -e
expect "with no library open the find fails" "$status" 1
grep -q "No Open Libraries." "$work/err" || fail "and says a library is wanted: $(cat "$work/err")"

expect "open" "$("$script" --no-launch open "$work/Marsh.ozk")" null
imported=$("$script" --no-launch import "$work/marsh.ris" --document Marsh.ozk)
first=$(jq -r '.[0]' <<<"$imported")

out=$("$service" find "Quillfeather" --choose 1 2>"$work/err" </dev/null)
[[ $out =~ ^"Quillfeather{Quillfeather, 2019 #"[0-9]+"}"$ ]] ||
  fail "the text and the chosen reference's temporary citation: $out"
grep -q "^1\. Quillfeather.*(2019) Sediment in tidal marshes" "$work/err" ||
  fail "the found references are listed: $(cat "$work/err")"

# On a terminal it asks; "?1" shows the first record's description before it is chosen.
out=$(printf '?1\n1\n' | script -qec "$(printf '%q ' "$service" find Quillfeather)" /dev/null |
  tr -d '\r')
grep -q "^Author: Quillfeather, Annabel" <<<"$out" || fail "the details are shown: $out"
grep -q "^Title: Sediment in tidal marshes" <<<"$out" || fail "with the title: $out"
[[ $out =~ "Quillfeather{Quillfeather, 2019 #"[0-9]+"}"$ ]] || fail "then the citation: $out"

out=$(printf 'meadows' | "$service" find --choose 1 2>/dev/null)
[[ $out =~ ^"meadows{Brightwater, 2021 #"[0-9]+"}"$ ]] || fail "the text from the input: $out"

expect "cancelled, nothing" "$("$service" find Quillfeather 2>/dev/null </dev/null)" ""
# Run by a keyboard shortcut, with a display and no terminal, it asks through zenity's
# list, which answers the chosen row's number.
mkdir "$work/bin"
cat > "$work/bin/zenity" <<'ZENITY'
#!/usr/bin/env bash
printf '%s\n' "$@" >"$ZENITY_ARGUMENTS"
[[ $1 == --list ]] && echo 1
ZENITY
chmod +x "$work/bin/zenity"
out=$(DISPLAY=:77 ZENITY_ARGUMENTS=$work/zenity PATH=$work/bin:$PATH \
  "$service" find Quillfeather 2>/dev/null </dev/null)
[[ $out =~ ^"Quillfeather{Quillfeather, 2019 #"[0-9]+"}"$ ]] || fail "chosen in the dialog: $out"
grep -qx -- "--list" "$work/zenity" || fail "a list was shown: $(cat "$work/zenity")"
grep -q "^Quillfeather (2019) Sediment in tidal marshes" "$work/zenity" ||
  fail "the list shows the reference: $(cat "$work/zenity")"
set +e
DISPLAY=:77 ZENITY_ARGUMENTS=$work/zenity PATH=$work/bin:$PATH \
  "$service" find "no such words anywhere" >/dev/null 2>&1 </dev/null
set -e
grep -qx -- "--error" "$work/zenity" || fail "an alert says nothing was found: $(cat "$work/zenity")"
grep -qx -- "--text=No matching records were found." "$work/zenity" ||
  fail "the alert's text: $(cat "$work/zenity")"

set +e
"$service" find "no such words anywhere" --choose 1 >"$work/out" 2>"$work/err" </dev/null
status=$?
set -e
expect "nothing found fails" "$status" 1
grep -q "No matching records were found." "$work/err" || fail "and says so: $(cat "$work/err")"
expect "and gives no text" "$(cat "$work/out")" ""

set +e
"$service" insert >"$work/out" 2>"$work/err"
status=$?
set -e
expect "nothing selected fails" "$status" 1
grep -q "no references selected" "$work/err" || fail "and says so: $(cat "$work/err")"
"$script" --no-launch library-highlight "$first" --document Marsh.ozk >/dev/null
out=$("$service" insert)
[[ $out =~ ^"{Quillfeather, 2019 #"[0-9]+"}"$ ]] || fail "the selected reference's citation: $out"

cat > "$work/paper.rtf" <<'RTF'
{\rtf1\ansi\deff0{\fonttbl{\f0 Times New Roman;}}
\f0 Marshes hold sediment {Quillfeather, 2019}.\par
}
RTF
"$service" scan "$work/paper.rtf" >"$work/scan.out" 2>"$work/scan.err" &
scanner=$!
held=$XDG_RUNTIME_DIR/RTFScanService/RTFScanData.rtf
for _ in $(seq 100); do grep -q "scan window" "$work/scan.err" && break; sleep 0.1; done
grep -q "scan window" "$work/scan.err" || fail "the scan did not start: $(cat "$work/scan.err")"
expect "the paper is held for the scan" "$(stat -c %a "$held")" 600
expect "in a folder of the user's alone" "$(stat -c %a "$(dirname "$held")")" 700
cmp -s "$held" "$work/paper.rtf" || fail "the held paper is the paper"

expect "quit" "$("$script" --no-launch quit)" null
wait "$pid" || fail "the program did not quit cleanly"
pid=
wait "$scanner" || fail "the scan ends well when Refloom has gone"
scanner=
[[ ! -e $held ]] || fail "the held paper is gone after the scan"
echo "service session: every answer as expected"

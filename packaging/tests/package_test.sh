#!/usr/bin/env bash
# The Debian package, made from the build's own outputs with cpack, installed with dpkg into
# a throwaway root (its maintainer scripts run there, as dpkg --root runs them without a
# chroot): its files and scripts are checked, the installed refloom runs from the root, and
# the scripts are run twice and interrupted, and must leave the root consistent each time.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/refloom-package.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  "$@" || fail "$what"
}

# --- the package
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack did not make the package"; }
debs=("$work"/out/refloom_*_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "no single refloom_VERSION_ARCH.deb"
deb=${debs[0]}
echo "package: $(basename "$deb")"

control=$(dpkg-deb --field "$deb")
grep -q '^Package: refloom$' <<<"$control" || fail "the package is not named refloom"
grep -q '^Depends: .*libc6' <<<"$control" || fail "the dependencies were not read from the libraries"
grep -q '^Depends: .*unzip' <<<"$control" || fail "unzip, which the installer runs, is not a dependency"
# Each listing is read whole before it is searched: with pipefail, a grep -q that stops at
# its first match could fail the pipeline by the writer's broken pipe.
grep -qx './postrm' <<<"$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)" || fail "no postrm"
listing=$(dpkg-deb --contents "$deb")
for file in usr/bin/refloom usr/bin/wordhost usr/bin/refloom-installer usr/bin/refloom-convert \
    usr/bin/refloom-dictionary usr/bin/refloom-script usr/bin/refloom-service \
    usr/bin/refloom-search-provider usr/lib/refloom/bin/refloom usr/lib/refloom/lib/libpf_core.so \
    usr/share/dbus-1/services/org.refloom.Refloom.SearchProvider.service \
    usr/lib/refloom/Resources/OZCore.bundle/OZCore.so \
    usr/lib/refloom/Penwise/PenwiseWord.bundle/PenwiseWord.so \
    usr/lib/refloom/Resources/Customizer.bundle/Resources/Customizer.rules.txt \
    usr/share/applications/refloom.desktop usr/share/mime/packages/refloom.xml \
    usr/share/icons/hicolor/scalable/apps/refloom.svg usr/share/man/man1/refloom.1.gz \
    usr/share/doc/refloom/copyright; do
  grep -q " \./$file\( \|$\)" <<<"$listing" || fail "the package has no $file"
done
# Nothing of the build or the tests goes in.
! grep -qE 'sync-test-service|_tests|TestAddin|test-engines' <<<"$listing" ||
  fail "the package holds a test program"
# No file is writable by others.
! grep -qE '^[-d].......w' <<<"$listing" || fail "the package holds files others may write"

# apt would install it as "apt install ./refloom_*.deb": every dependency resolves. Only
# simulated, without apt's lock: the machine's own packages are not touched.
if command -v apt-get >/dev/null && [[ -d /var/lib/apt/lists ]]; then
  apt-get install --simulate -o Debug::NoLocking=1 "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt cannot install the package"; }
  grep -q '^Inst refloom ' "$work/apt.log" || { cat "$work/apt.log"; fail "apt does not install refloom"; }
fi

# --- installed into a throwaway root
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg_root() {
  dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless \
    --log=/dev/null "$@"
}
status_of() { dpkg_root --status refloom 2>/dev/null | sed -n 's/^Status: //p'; }
dpkg_root --install "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "dpkg --install"; }
[[ "$(status_of)" == "install ok installed" ]] || fail "after the install: $(status_of)"
for link in refloom wordhost refloom-installer refloom-convert refloom-dictionary refloom-script \
    refloom-service refloom-search-provider; do
  [[ "$(readlink "$root/usr/bin/$link")" == "../lib/refloom/bin/$link" ]] ||
    fail "/usr/bin/$link does not lead to the program"
done
entry=$root/usr/share/applications/refloom.desktop
grep -q '^Exec=/usr/bin/refloom %F$' "$entry" || fail "the desktop entry names no installed program"
grep -q '^Icon=refloom$' "$entry" || fail "the desktop entry has no icon"
# Every program a desktop entry, an action or the session bus starts is in the package.
for e in "$root"/usr/share/applications/*.desktop "$root"/usr/share/dbus-1/services/*.service \
    "$root"/usr/share/krunner/dbusplugins/*.desktop "$root"/usr/share/gnome-shell/search-providers/*.ini; do
  ! grep -q '@' "$e" || fail "$(basename "$e") keeps a placeholder"
  while read -r program; do
    [[ -x "$root$program" ]] || fail "$(basename "$e") starts $program, which is not installed"
  done < <(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$e")
done
xmllint --noout "$root/usr/share/mime/packages/refloom.xml" || fail "the MIME types do not parse"
xmllint --noout "$root/usr/share/icons/hicolor/scalable/apps/refloom.svg" || fail "the icon does not parse"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
  [[ -z "$warnings" ]] || fail "$(basename "$page"): $warnings"
done
# The programs find their libraries in the root, not in the build tree.
grep -q "libpf_core.so => $root/usr/lib/refloom/" <<<"$(ldd "$root/usr/lib/refloom/bin/refloom")" ||
  fail "the installed program does not use the installed libraries"

# --- the installed program, run from the root as a user would: no variable names the build
home=$work/home
mkdir -p "$home/run"
run_installed() {
  env -u REFLOOM_RESOURCE_DIR -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" "$@"
}
out=$(run_installed timeout 120 "$root/usr/bin/refloom" --quit-after-launch 2>&1) ||
  { echo "$out"; fail "the installed refloom did not run"; }
echo "$out"
grep -q "engine: loaded $root/usr/lib/refloom/Resources/OZCore.bundle" <<<"$out" ||
  fail "the installed refloom did not load its own engine"
grep -q '^Refloom quit$' <<<"$out" || fail "the installed refloom did not quit in order"
[[ "$(run_installed "$root/usr/bin/wordhost" --version)" == "16.0" ]] || fail "wordhost --version"
run_installed "$root/usr/bin/refloom-installer" --help >/dev/null || fail "refloom-installer --help"
run_installed "$root/usr/bin/refloom-convert" --help >/dev/null || fail "refloom-convert --help"

# --- the maintainer scripts
# Installed again over itself: dpkg runs the old postrm (upgrade), and all stays installed.
dpkg_root --install "$deb" >"$work/reinstall.log" 2>&1 || { cat "$work/reinstall.log"; fail "reinstall"; }
[[ "$(status_of)" == "install ok installed" ]] || fail "after the reinstall: $(status_of)"

# What refloom-installer put in the system for every user, which a purge takes away; a file
# of the same name that is not Refloom's stays.
manifest=$root/usr/share/google-chrome/extensions/pkgcbhaenmdbjlhjfofpehlkcnmcajop.json
services=$root/usr/local/share/applications/refloom.desktop
search=$root/usr/local/share/dbus-1/services/org.refloom.Refloom.SearchProvider.service
theirs=$root/usr/local/share/gnome-shell/search-providers/refloom-search-provider.ini
plant() {
  mkdir -p "$(dirname "$manifest")" "$(dirname "$services")" "$(dirname "$search")" \
    "$(dirname "$theirs")"
  echo '{"external_update_url":"https://www.refloom.com/extensions/chrome/update-manifest.xml"}' >"$manifest"
  printf '[Desktop Entry]\nExec=/usr/lib/refloom/bin/refloom %%F\n' >"$services"
  printf '[D-BUS Service]\nExec=/usr/lib/refloom/bin/refloom-search-provider\n' >"$search"
  printf '[Shell Search Provider]\nBusName=org.example.Other\n' >"$theirs"
}
plant

# A purge stopped while its postrm runs (the machine going down) leaves the package in
# the hands of dpkg, which finishes the purge when it is run again.
stubs=$work/stubs
mkdir -p "$stubs"
cat >"$stubs/rm" <<EOF
#!/bin/sh
: > "$work/rm-started"
sleep 60
exec /bin/rm "\$@"
EOF
chmod 755 "$stubs/rm"
PATH="$stubs:$PATH" setsid bash -c "$(declare -f dpkg_root); root='$root'; dpkg_root --purge refloom" \
  >"$work/interrupted.log" 2>&1 &
stopped=$!
for _ in $(seq 1 600); do [[ -e "$work/rm-started" ]] && break; sleep 0.1; done
[[ -e "$work/rm-started" ]] || { cat "$work/interrupted.log"; fail "the purge's postrm never ran"; }
kill -KILL -- "-$stopped" 2>/dev/null || true
wait "$stopped" 2>/dev/null || true
[[ "$(status_of)" != "install ok installed" ]] || fail "the interrupted purge left no trace"
[[ -f "$manifest" ]] || fail "the interrupted postrm removed the file it was stopped before"
echo "interrupted: $(status_of)"

dpkg_root --purge refloom >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "the purge after the interruption"; }
[[ -z "$(status_of)" || "$(status_of)" == "unknown ok not-installed" ]] ||
  fail "after the purge: $(status_of)"
[[ ! -e "$manifest" && ! -e "$services" && ! -e "$search" ]] ||
  fail "the purge left Refloom's system-wide entries"
[[ -f "$theirs" ]] || fail "the purge removed a file that is not Refloom's"
[[ ! -e "$root/usr/lib/refloom" && ! -e "$root/usr/bin/refloom" ]] || fail "the purge left program files"
# A second purge finds nothing to do, and fails nothing.
dpkg_root --purge refloom >"$work/purge2.log" 2>&1 || { cat "$work/purge2.log"; fail "a second purge"; }

# The script itself, run twice in a row on what it removes: the second run finds less and
# ends the same.
script=$work/postrm
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postrm >"$script"
chmod 755 "$script"
plant
DPKG_ROOT=$root "$script" purge || fail "postrm purge, first run"
DPKG_ROOT=$root "$script" purge || fail "postrm purge, second run"
[[ ! -e "$manifest" && -f "$theirs" ]] || fail "postrm purge run twice"
for action in remove upgrade abort-install; do
  DPKG_ROOT=$root "$script" "$action" || fail "postrm $action"
done
! DPKG_ROOT=$root "$script" frobnicate 2>/dev/null || fail "postrm takes an unknown action"
echo "package test passed"

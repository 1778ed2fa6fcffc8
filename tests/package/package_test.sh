#!/usr/bin/env bash
# The Debian package end to end: builds it, checks it with lintian, installs it with apt, runs
# the installed programs as an ordinary user (nobody) against emulated instruments, then purges
# it and looks for anything left behind.
# Usage: package_test.sh SOURCE_DIR PACKAGE_BUILD_DIR AUTOMATION_CLIENT. Needs root; exit 77
# (skipped) otherwise.
set -euo pipefail
src=$1 build=$2 client=$3
if [ "$(id -u)" != 0 ]; then
  echo "skipped: installing a package needs root"
  exit 77
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
chmod 755 "$work"
installed=0
sims=()
cleanup() {
  set +e
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  if [ "$installed" = 1 ]; then
    for pid in $(pgrep -u nobody -x qvupdate); do kill "$pid"; done
    apt-get purge -y -qq -o DPkg::Lock::Timeout=600 qvupdate >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Build and package (Release, prefix /usr) in $build"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCHMARKS=OFF >"$work/build.log" 2>&1 &&
  cmake --build "$build" >>"$work/build.log" 2>&1 || {
  tail -40 "$work/build.log"
  fail "the build failed"
}
rm -f "$build"/qvupdate_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  fail "cpack failed"
}
debs=("$build"/qvupdate_*.deb)
[ ${#debs[@]} = 1 ] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "qvupdate_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "package file name $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Architecture Maintainer Section Depends
for field in Maintainer Section Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6serialport6 libqt6dbus6 libzip4 libc6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib"
done
# Names may hold spaces: drop the five leading columns, a link's target and the leading ".".
dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//; s/ -> .*//; s#^\.##; s#/$##' | grep . >"$work/paths"
! grep -q drvlaunch "$work/paths" || fail "drvlaunch is in the package"
for path in /usr/bin/qvupdate /usr/bin/qvtool /usr/bin/qvsim /usr/include/qvdsp1.h \
  /usr/share/qvupdate/Graphics /usr/share/qvupdate/Versions /usr/share/qvupdate/backup \
  /usr/share/qvupdate/Imports /usr/share/applications/qvupdate.desktop \
  /usr/share/icons/hicolor/scalable/apps/qvupdate.svg \
  /usr/share/dbus-1/services/com.veltrane.QVUpdate.service \
  /usr/share/dbus-1/interfaces/com.veltrane.QVUpdate1.xml /usr/share/man/man1/qvupdate.1.gz \
  /usr/share/man/man1/qvtool.1.gz /usr/share/man/man1/qvsim.1.gz \
  /usr/lib/udev/rules.d/70-qvupdate.rules; do
  grep -qx "$path" "$work/paths" || fail "$path is not in the package"
done
grep -Eq '^/usr/lib/[^/]+/libqvdsp1\.so\.1$' "$work/paths" || fail "no libqvdsp1.so.1"
grep -Eq '^/usr/lib/[^/]+/pkgconfig/qvdsp1\.pc$' "$work/paths" || fail "no qvdsp1.pc"
grep -Eq '^/usr/lib/[^/]+/qvupdate/qvtool-commands\.so$' "$work/paths" ||
  fail "no qvtool-commands.so"

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

echo "== Install with apt"
# One run at a time on a machine: runs from several build trees and checkouts share the
# installed package and apt's view of what is installed.
exec 9>>/tmp/qvupdate-package-test.lock
flock 9
# Paths that exist before (shared folders) may stay after the purge; no other may.
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$work/paths" >"$work/existing"
packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' | LC_ALL=C sort
}
added() { packages | LC_ALL=C comm -13 "$work/packages.before" - | xargs; }
packages >"$work/packages.before"
installed=1
# Its dependencies are the build's own libraries: nothing else may come with it.
apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "$deb" \
  >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log"
  fail "apt-get install failed"
}
[ "$(added)" = qvupdate ] || fail "apt installed more than qvupdate: $(added)"
service=/usr/share/dbus-1/services/com.veltrane.QVUpdate.service
grep -q "Exec=/usr/bin/qvupdate --automation" "$service" ||
  fail "the activation file does not start the installed program"
desktop-file-validate /usr/share/applications/qvupdate.desktop || fail "desktop file"

echo "== The installed programs as nobody"
home=$work/home
mkdir -p "$home/run" "$home/units"
chmod 700 "$home/run"
chown -R nobody: "$home"
group=$(id -gn nobody)
nobody=(setpriv --reuid=nobody --regid="$group" --clear-groups
  env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8
  QT_QPA_PLATFORM=offscreen)
as_nobody() { "${nobody[@]}" "$@"; }
wait_ready() {
  for _ in $(seq 300); do
    grep -q '^ready' "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  cat "$1"
  fail "qvsim did not get ready"
}
touch "$work/started"
sleep 1  # file times are compared below: anything written from now on is newer

as_nobody qvtool --help >"$work/qvtool.help" || fail "qvtool --help failed"
grep -q '^usage: qvtool' "$work/qvtool.help" || fail "qvtool --help shows no usage"
as_nobody qvsim --help >"$work/qvsim.help" || fail "qvsim --help failed"
grep -q '^Usage: qvsim' "$work/qvsim.help" || fail "qvsim --help shows no usage"
as_nobody qvtool settings --json >"$work/settings.json"
grep -q '"/usr/share/qvupdate/Help"' "$work/settings.json" || fail "Help is not the installed one"
grep -q "\"$home/.local/share/Veltrane/qvUpdate/Backup\"" "$work/settings.json" ||
  fail "Backup is not in the user's folder"
# The database listing runs without Qt; the commands above came from the module.
as_nobody qvtool db list --root "$home/units" >"$work/dblist" || fail "qvtool db list failed"
grep -qx 'Healthy versions: 0, unhealthy: 0' "$work/dblist" || fail "qvtool db list: $(cat "$work/dblist")"
! ldd /usr/bin/qvtool | grep -q libQt6 || fail "qvtool loads Qt: $(ldd /usr/bin/qvtool)"

units=$home/units
# Started directly, not through the function, so that $! is qvsim itself.
"${nobody[@]}" qvsim --exit-with-parent --model QV-3310 --link "$units/com1" --model QV-4480 \
  --link "$units/com2" --model QV-3360 --link "$units/com3" >"$work/qvsim.out" 2>&1 &
sims+=($!)
wait_ready "$work/qvsim.out"
install -m 755 "$client" "$work/automation_client"
as_nobody QVUPDATE_PORTS="COM1=$units/com1;COM2=$units/com2;COM3=$units/com3" dbus-run-session -- \
  "$work/automation_client" COM1,COM2,COM3 >"$work/devices" 2>"$work/client.err" || {
  cat "$work/client.err"
  fail "the automation client failed"
}
cat "$work/devices"
for model in QV-3310 QV-4480 QV-3360; do
  grep -q "^device [123] $model " "$work/devices" || fail "$model is not in the device list"
done
[ "$(ls "$home/.local/share/Veltrane/qvUpdate/Backup" | grep -c '\.apf$')" = 3 ] ||
  fail "the three calibration backups are not in the user's folder"
for _ in $(seq 100); do
  pgrep -u nobody -x qvupdate >/dev/null || break
  sleep 0.1
done
! pgrep -u nobody -x qvupdate >/dev/null || fail "qvupdate still runs after ShutDown"

# Ports the user may not open: the message names the device, and the group to join when one may
# (a stand-in owned by dialout as serial ports are; root's pseudo-terminal admits no group).
qvsim --exit-with-parent --model QV-3310 --link "$work/pty" >"$work/pty.out" 2>&1 &
sims+=($!)
wait_ready "$work/pty.out"
install -m 660 -g dialout /dev/null "$work/ttyS9"
denied() {  # PORT-PATH EXPECTED-TEXT
  if as_nobody QVUPDATE_PORTS="COM9=$1" qvtool send COM9 '?HS2' >"$work/denied.msg" 2>&1; then
    fail "nobody opened $1"
  fi
  cat "$work/denied.msg"
  grep -qF "$2" "$work/denied.msg" || fail "no \"$2\" for $1"
}
denied "$work/pty" "Permission denied - $(readlink -f "$work/pty") may not be opened by nobody"
denied "$work/ttyS9" "$work/ttyS9 may be opened by the members of the group dialout: join it"

echo "== Nothing written outside the user's folders"
written=$(find /usr /etc /var /tmp /opt /srv /home /root -xdev -newer "$work/started" \
  -user nobody -not -path "$work/*" 2>/dev/null || true)
[ -z "$written" ] || fail "nobody wrote: $written"
find /usr/share/qvupdate | sort >"$work/share.after"
grep '^/usr/share/qvupdate' "$work/paths" | sort >"$work/share.packaged"
diff "$work/share.packaged" "$work/share.after" || fail "the installation folder changed"

echo "== Purge"
apt-get purge -y -qq -o DPkg::Lock::Timeout=600 qvupdate >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log"
  fail "apt-get purge failed"
}
installed=0
! dpkg -s qvupdate >/dev/null 2>&1 || fail "qvupdate is still installed"
left=$(while read -r path; do
  if { [ -e "$path" ] || [ -L "$path" ]; } && ! grep -qx "$path" "$work/existing"; then
    echo "$path"
  fi
done <"$work/paths")
[ -z "$left" ] || fail "left behind: $left"
! ls /var/lib/dpkg/info/qvupdate.* >/dev/null 2>&1 || fail "dpkg still holds qvupdate's files"
packages | diff "$work/packages.before" - || fail "the installed packages changed"
echo "package test passed"

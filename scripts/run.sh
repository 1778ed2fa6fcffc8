#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the utility's main job: the instrument on each port
# is found and identified, its calibration saved, and its firmware brought up to the newest
# version of the database, then verified.
# With no real instrument configured (QVUPDATE_PORTS or ports.dat), a QV-3310, a QV-4480 and a
# QV-3360 are emulated by qvsim on pseudo-terminals, with a database of their own built from the
# sample firmware in sim/demo-firmware; when a display is available the program qvupdate is
# started against them (its window searches at start; press Update), else the job runs headless.
# Real instruments are identified; they are upgraded only when QV_UPGRADE=1 is set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build >/dev/null
tool=$PWD/build/app/cli/qvtool
ports_dat="${XDG_DATA_HOME:-$HOME/.local/share}/Veltrane/qvUpdate/ports.dat"
upgrade=${QV_UPGRADE:-0}

if [ -z "${QVUPDATE_PORTS:-}" ] && [ ! -f "$ports_dat" ]; then
  demo=$(mktemp -d)
  sim_pid=
  cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$demo"
  }
  trap cleanup EXIT
  echo "== No instrument configured: emulating a QV-3310, a QV-4480 and a QV-3360 with qvsim"
  ./build/sim/qvsim --exit-with-parent --model QV-3310 --link "$demo/com1" --model QV-4480 --link "$demo/com2" \
    --model QV-3360 --link "$demo/com3" >"$demo/qvsim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do grep -q '^ready' "$demo/qvsim.out" 2>/dev/null && break; sleep 0.1; done
  cat "$demo/qvsim.out"
  export QVUPDATE_PORTS="COM1=$demo/com1;COM2=$demo/com2;COM3=$demo/com3"
  export XDG_DATA_HOME="$demo/data"
  upgrade=1
  echo "== Firmware archives from the sample versions, imported into the emulation's database"
  for version in sim/demo-firmware/*/*/*; do
    "$tool" archive create "$version" "$demo/archives"
  done
  for archive in "$demo"/archives/*.zip; do "$tool" db import "$archive"; done
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "== qvupdate against the emulated instruments (close its window to end)"
    # Search at start; no web check, the emulation has no web site.
    settings="$XDG_DATA_HOME/Veltrane/qvUpdate/settings.dat"
    mkdir -p "$(dirname "$settings")"
    printf '[OPTIONS]\r\nboot_AutoLocateDevices=1\r\nboot_AutoWebUpdate=2\r\n' >"$settings"
    status=0
    ./build/app/ui/qvupdate || status=$?
    exit $status
  fi
fi

"$tool" settings --create-folders >/dev/null
echo "== Version database"
"$tool" db list
echo "== Ports"
"$tool" ports
versions="$("$tool" settings --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["folders"]["Versions"])')"

status=0
for port in $(echo "${QVUPDATE_PORTS:-}" | tr ';' '\n' | cut -d= -f1); do
  echo "== $port: identification"
  if ! record="$("$tool" identify "$port")"; then echo "$record"; status=1; continue; fi
  echo "$record"
  model=$(echo "$record" | head -1 | cut -d' ' -f1)
  newest=$(ls -d "$versions/$model"/*/* 2>/dev/null | sort -V | tail -1 || true)
  if [ -z "$newest" ]; then echo "No firmware for $model in the database"; continue; fi
  if [ "$upgrade" != 1 ]; then echo "Newest firmware for $port: $newest (QV_UPGRADE=1 upgrades)"; continue; fi
  echo "== $port: upgrade to $newest"
  "$tool" upgrade "$port" --firmware "$newest" || status=1
  echo "== $port: verification"
  "$tool" verify "$port" --firmware "$newest" || status=1
done
exit $status

#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the utility's main job.
# Today that is the start-up module: it resolves and creates the per-user folders and shows the
# effective settings. It grows as the device parts arrive.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
echo "== QVUpdate start-up: settings and per-user folders"
./build/app/cli/qvtool settings --create-folders

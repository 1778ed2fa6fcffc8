#!/usr/bin/env bash
# Pictures of the program's windows (docs/screenshots/*.png) for the README, made under Xvfb:
# every display mode of the main window with units in each state, the welcome and the about box,
# the error log window and the dialogs.
# Usage: scripts/screenshots.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target ui_screenshots dialogs_screenshots >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/ui/ui_screenshots" docs/screenshots
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/ui_dialogs/dialogs_screenshots" docs/screenshots
ls docs/screenshots

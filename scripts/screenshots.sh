#!/usr/bin/env bash
# Renders every screen and dialog of the game window in English and Chinese, offscreen, into
# docs/screenshots/ (PNG). Usage: scripts/screenshots.sh [build-dir] (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
./scripts/deps.sh
if [ ! -d "$build" ]; then cmake --preset release >/dev/null; fi
cmake --build "$build" --target qingfeng >/dev/null
# The game's hidden screenshot mode plays through the title screen, a new game named in Chinese
# and the main screen's tabs, grabbing the window at each step; it uses a scratch data directory.
QT_QPA_PLATFORM=offscreen "$build/app/qingfeng" --screenshot docs/screenshots

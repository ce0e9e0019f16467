#!/usr/bin/env bash
# Installs what running needs (no test tools), builds the plugin, server-sim and level-preview in
# build/run, then runs server-sim on the ready server folder build/run/server.
# Extra arguments go to server-sim (for example --trace).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
scripts/configure.sh run >/dev/null
cmake --build --preset run -j "$(nproc)" --target server-sim Quillomarvence level-preview
exec build/run/bin/server-sim --root build/run/server "$@"

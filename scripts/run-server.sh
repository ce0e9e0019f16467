#!/usr/bin/env bash
# Builds the plugin and server-sim, then runs server-sim on the ready server folder.
# Extra arguments go to server-sim (for example --trace).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target server-sim Quillomarvence level-preview
exec build/default/bin/server-sim --root build/default/server "$@"

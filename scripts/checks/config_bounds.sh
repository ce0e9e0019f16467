#!/usr/bin/env bash
# Reads levels.json files of every size and shape (1 GiB of brackets, of blanks, a 1 GiB string,
# as files and through a pipe, and the costliest shapes within the bounds), each in a process of
# its own, and fails unless every read stays within 64 MiB of peak memory over the sample file's
# and every 1 GiB input is refused in under 250 ms. Needs about 1 GiB free in TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/configure.sh default >/dev/null
cmake --build --preset default -j "$(nproc)" --target config_reader_bench >/dev/null
build/default/bin/config_reader_bench

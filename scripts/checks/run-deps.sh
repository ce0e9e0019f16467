#!/usr/bin/env bash
# Checks that running needs no test tools: the run preset configures with GoogleTest and Google
# Benchmark out of reach, and (where apt's package lists are present) no package that only the
# tests need is among what the run packages pull in.
set -euo pipefail
cd "$(dirname "$0")/../.."

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

if ! cmake --preset run -B "$scratch/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
     -DCMAKE_DISABLE_FIND_PACKAGE_GMock=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  echo "run-deps: the run preset needs a test package to configure" >&2
  exit 1
fi

mapfile -t run < <(scripts/install-deps.sh --list run)
mapfile -t all < <(scripts/install-deps.sh --list test)
test_only=()
for p in "${all[@]}"; do
  [[ " ${run[*]} " == *" $p "* ]] || test_only+=("$p")
done

if ! command -v apt-cache >/dev/null || ! apt-cache show "${run[0]}" >/dev/null 2>&1; then
  echo "run-deps: the run preset configures without test packages; no apt package lists here to check what the run packages pull in"
  exit 0
fi
# Everything the run packages depend on, recursively, every alternative included.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
  --no-enhances "${run[@]}" 2>/dev/null | grep -v '^ ' | sort -u >"$scratch/closure"
pulled=()
for p in "${test_only[@]}"; do
  grep -qx -- "$p" "$scratch/closure" && pulled+=("$p")
done
if ((${#pulled[@]})); then
  echo "run-deps: the run packages pull in test packages: ${pulled[*]}" >&2
  exit 1
fi
echo "run-deps: the run preset configures without test packages, and the $(wc -l <"$scratch/closure") packages" \
     "the run set pulls in include none of: ${test_only[*]}"

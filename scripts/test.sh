#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: first on the optimised build, then again
# under AddressSanitizer and UndefinedBehaviorSanitizer; last, every fuzz target replays its
# corpus and fuzzes for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/env.sh

jobs=$(nproc)
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
bash fuzz/run.sh 5 "$jobs"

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
# Tests on an X display of their own (*_wm_test) are left out here: under ASan they end with
# leaks in D-Bus and the X libraries whose stacks cannot be told apart, and without the leak
# check they hang at exit. Their offscreen twins run the same code under the sanitizers.
ctest --preset debug -j "$jobs" -E '_wm_test$'

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
bash fuzz/run.sh 5 "$jobs"

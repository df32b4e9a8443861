#!/usr/bin/env bash
# Sets up the machine, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/env.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target florvane
exec build/default/florvane "$@"

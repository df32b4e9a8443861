#!/usr/bin/env bash
# Sets up the machine, builds and starts the program. While the catalogue host is the bundled
# sample site on loopback, the site runs in the background for as long as the program does,
# and the program trusts the site's certificate authority besides the system's; when the site
# cannot start, the program is not started (scripts/with-sample-site.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/env.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target florvane florvane-sample-site

host=$(sed -n 's/^FLORVANE_CATALOGUE_HOST:STRING=//p' build/default/CMakeCache.txt)
exec bash scripts/with-sample-site.sh build/default "$host" build/default/florvane "$@"

#!/usr/bin/env bash
# Sets up the machine, builds and starts the program. While the catalogue host is the bundled
# sample site on loopback, the site runs in the background for as long as the program does,
# and the program trusts the site's certificate authority besides the system's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/env.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target florvane florvane-sample-site

host=$(sed -n 's/^FLORVANE_CATALOGUE_HOST:STRING=//p' build/default/CMakeCache.txt)
case $host in
  localhost:*|127.0.0.1:*)
    certs=build/default/sample-site
    bash tools/sample-site/make-cert.sh "$certs"
    cat /etc/ssl/certs/ca-certificates.crt "$certs/ca.pem" > "$certs/trust.pem" 2>/dev/null ||
      cp "$certs/ca.pem" "$certs/trust.pem"
    export SSL_CERT_FILE=$PWD/$certs/trust.pem
    build/default/tools/sample-site/florvane-sample-site --port "${host##*:}" \
      --cert "$certs/server.pem" --key "$certs/server.key" &
    site=$!
    trap 'kill "$site" 2>/dev/null || true' EXIT
    ;;
esac
build/default/florvane "$@"

#!/usr/bin/env bash
# Runs a command beside the bundled sample site, when the catalogue host names it.
#   with-sample-site.sh BUILD_DIR HOST COMMAND [ARG...]
# HOST localhost:PORT or 127.0.0.1:PORT is the sample site: its program in BUILD_DIR starts on
# PORT with a certificate authority of its own, which COMMAND then trusts besides the
# system's (SSL_CERT_FILE). COMMAND runs once the site listens, and the site ends with it.
# When the site cannot start, this says why and what to do and exits 1 without running
# COMMAND. Any other HOST: COMMAND runs alone.
set -euo pipefail
build=$1 host=$2
shift 2
case $host in
  localhost:*|127.0.0.1:*) port=${host##*:} ;;
  *) exec "$@" ;;
esac

certs=$build/sample-site
bash "$(dirname "$0")/../tools/sample-site/make-cert.sh" "$certs"
trust=$(cd "$certs" && pwd)/trust.pem
cat /etc/ssl/certs/ca-certificates.crt "$certs/ca.pem" > "$trust" 2>/dev/null || cp "$certs/ca.pem" "$trust"

said=$(mktemp)
"$build/tools/sample-site/florvane-sample-site" --port "$port" \
  --cert "$certs/server.pem" --key "$certs/server.key" > "$said" 2>&1 &
site=$!
trap 'kill "$site" 2>/dev/null || true; rm -f "$said"' EXIT

# The site says when it listens, and ends when it cannot.
listening() { grep -q '^listening on ' "$said"; }
for ((tenths = 0; tenths < 300; ++tenths)); do
  if listening || ! kill -0 "$site" 2>/dev/null; then break; fi
  sleep 0.1
done
if ! listening; then
  {
    echo "The sample catalogue site did not start on 127.0.0.1:$port; the program was not started."
    if [ -s "$said" ]; then echo "The site said:"; sed 's/^/  /' "$said"; fi
    if kill -0 "$site" 2>/dev/null; then echo "It did not listen within 30 seconds."; fi
    if grep -q 'cannot listen' "$said"; then
      echo "Another program uses port $port (\`ss -ltnp 'sport = :$port'\` names it). Free the port,"
      echo "or build with another catalogue host, for example:"
      echo "  cmake --preset default -DFLORVANE_CATALOGUE_HOST=localhost:$((port + 1))"
    fi
  } >&2
  exit 1
fi
SSL_CERT_FILE=$trust "$@"

#!/usr/bin/env bash
# The run command's start of the sample site (scripts/with-sample-site.sh): with the site's
# port taken by another program, it says why and what to do and exits non-zero without
# starting the program; with the port free, the program runs while the site listens, trusting
# its certificate, and the site ends with the program.
#   run_command_test.sh BUILD_DIR
set -uo pipefail
build=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The other program: a sample site of its own on a free loopback port.
bash "$root/tools/sample-site/make-cert.sh" "$work/certs"
"$build/tools/sample-site/florvane-sample-site" --cert "$work/certs/server.pem" \
  --key "$work/certs/server.key" > "$work/holder.out" &
holder=$!
for ((tenths = 0; tenths < 300; ++tenths)); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1://p' "$work/holder.out")
  [ -z "$port" ] || break
  sleep 0.1
done
[ -n "$port" ] || fail "the other program did not start"

bash "$root/scripts/with-sample-site.sh" "$build" "localhost:$port" touch "$work/started" > "$work/taken.out" 2>&1 &&
  fail "exit status 0 with the port taken"
cat "$work/taken.out"
[ ! -e "$work/started" ] || fail "the program started"
grep -q "cannot listen on 127.0.0.1:$port" "$work/taken.out" || fail "the site's reason is not shown"
grep -q "Free the port" "$work/taken.out" || fail "freeing the port is not suggested"
grep -q "FLORVANE_CATALOGUE_HOST=localhost:" "$work/taken.out" || fail "another host is not suggested"

kill "$holder"
wait "$holder" 2>/dev/null
holder=
bash "$root/scripts/with-sample-site.sh" "$build" "localhost:$port" bash -c \
  "openssl s_client -connect 127.0.0.1:$port -verify_return_error -CAfile \"\$SSL_CERT_FILE\" \
     < /dev/null > /dev/null 2>&1 && touch '$work/started'" || fail "exit status $? with the port free"
[ -e "$work/started" ] || fail "the program did not reach the site, or did not trust it"
for ((tenths = 0; tenths < 100; ++tenths)); do answers "$port" || break; sleep 0.1; done
answers "$port" && fail "the site outlived the program"
echo "passed"

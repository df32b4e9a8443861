#!/usr/bin/env bash
# Makes, once, a certificate authority and a server certificate for the sample site in DIR:
# ca.pem (to trust), server.pem and server.key (for --cert and --key). The server
# certificate names localhost and 127.0.0.1, and every further HOST given.
#   make-cert.sh DIR [HOST...]
set -euo pipefail
dir=$1; shift
mkdir -p "$dir"
cd "$dir"
[ -s ca.pem ] && [ -s server.pem ] && [ -s server.key ] && exit 0

names="DNS:localhost,IP:127.0.0.1"
for h in "$@"; do
  if [[ $h =~ ^[0-9.]+$ ]]; then names+=",IP:$h"; else names+=",DNS:$h"; fi
done

openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Florvane sample site CA" \
  -keyout ca.key -out ca.pem -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$names" > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
  -extfile server.ext -out server.pem 2>/dev/null
rm -f server.csr server.ext ca.srl

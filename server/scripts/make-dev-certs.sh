#!/usr/bin/env bash
# Makes a local certificate authority and a server certificate for localhost, 127.0.0.1 and ::1.
# Usage: make-dev-certs.sh DIR  -> DIR/ca.pem DIR/ca.key DIR/server.pem DIR/server.key
# Running it again keeps what is still valid (an existing CA is never replaced while it is good).
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=$1
mkdir -p "$dir"
umask 077
cd "$dir"

valid_for_30_days() { openssl x509 -in "$1" -noout -checkend 2592000 >/dev/null 2>&1; }

if [ ! -s ca.key ] || [ ! -s ca.pem ] || ! valid_for_30_days ca.pem; then
  openssl ecparam -name prime256v1 -genkey -noout -out ca.key
  openssl req -x509 -new -key ca.key -sha256 -days 3650 -subj "/CN=Qingfeng Local Development CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out ca.pem
  rm -f server.pem server.key
fi

if [ -s server.key ] && [ -s server.pem ] && valid_for_30_days server.pem &&
   openssl verify -CAfile ca.pem server.pem >/dev/null 2>&1; then
  exit 0
fi

openssl ecparam -name prime256v1 -genkey -noout -out server.key
ext=$(mktemp)
trap 'rm -f "$ext" server.csr' EXIT
cat > "$ext" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1
EXT
openssl req -new -key server.key -subj "/CN=localhost" -out server.csr
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -sha256 -days 825 \
  -extfile "$ext" -out server.pem 2>/dev/null
rm -f ca.srl
chmod 600 ca.key server.key
chmod 644 ca.pem server.pem

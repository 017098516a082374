#!/bin/sh
# Fixture of nss_trust.js: the NSS database of scripts/nss-trust with the certificates and
# trust flags of $NSS_CERTIFICATES, in WORKDIR/nss, named by the key store's nss-databases.
set -e
"$(dirname "$0")/../../scripts/nss-trust" "$1/nss" "$QUORVEX_TEST_PKI" $NSS_CERTIFICATES >/dev/null
printf 'sql:%s/nss\n' "$1" >"$1/keystore/nss-databases"

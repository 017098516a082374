#!/usr/bin/env bash
# plugin.verify over the public XML-DSig vectors beside the project (../shared/vectors):
#   verify_vectors.sh HOST PLUGIN SOURCE_DIR WORK_DIR
# Assembles a key store from the vectors' keys (self-signed certificates as trust anchors,
# the signers' certificates with their keys as the user's own, the rest as other
# certificates) and runs tests/interop/verify_vectors.js through quorvex-host, which
# compares every answer with xmlsec1's from VERDICTS.tsv.
set -uo pipefail
host=$1 plugin=$2 src=$3 work=$4
vectors=$(cd "$src/../shared/vectors" 2>/dev/null && pwd) || {
    echo "no public vectors in $src/../shared/vectors"
    exit 1
}
keys=$vectors/keys
rm -rf "$work"
mkdir -p "$work/keystore"/{personal,other,root} || exit 1
for cert in "$keys"/*cert.pem; do
    name=$(basename "$cert" .pem)
    if [ "$(openssl x509 -in "$cert" -noout -subject)" = \
         "subject=$(openssl x509 -in "$cert" -noout -issuer | sed 's/^issuer=//')" ]; then
        cp "$cert" "$work/keystore/root/" || exit 1
    else
        cp "$cert" "$work/keystore/other/" || exit 1
    fi
done
# The signers' identities, keys unprotected as the key store reads them.
for pair in rsakey.pem:rsacert.pem dsakey.pem:dsacert.pem dsa2048key.pem:dsa2048cert.pem \
    dsa3072key.pem:dsa3072cert.pem largersakey.pem:largersacert.pem \
    ecdsa-secp256r1-key.pem:ecdsa-secp256r1-cert.pem expiredkey.pem:expiredcert.pem; do
    key=${pair%%:*} cert=${pair#*:}
    { openssl pkey -in "$keys/$key" -passin pass:secret && cat "$keys/$cert"; } \
        > "$work/keystore/personal/${cert%.pem}.pem" || exit 1
done
chmod 600 "$work/keystore/personal"/*
cat "$src"/tests/pages/lib/*.js "$src/tests/interop/verify_vectors.js" > "$work/verify_vectors.js"
QUORVEX_KEYSTORE="$work/keystore" QUORVEX_SYSTEM_ROOTS=0 QUORVEX_DIALOG_LOG="$work/dialogs.log" \
    QUORVEX_HMAC_PASSWORD= \
    "$host" --plugin "$plugin" "$work/verify_vectors.js" "$vectors" \
    "$src/tests/interop/vectors-disagreements.tsv"

#!/usr/bin/env bash
# Verifying an enveloped SHA-256 signature over a 10 MB document: plugin.verify through
# quorvex-host beside `xmlsec1 --verify`, wall time and peak memory (GNU time). The
# document is signed by xmlsec1, so both verify the same bytes.
#   bench/verify_bench.sh [BUILD_DIR]   (default build/; needs its pki, built by test_pki)
# A benchmark to run by hand, not a test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

make_document "$work/doc-template.xml" with-template
xmlsec1 --sign --privkey-pem "$pki/signer.key,$pki/signer.crt" --output "$work/signed.xml" \
    "$work/doc-template.xml"
make_keystore
write_scripts

echo "document: $(($(stat -c %s "$work/signed.xml") / 1024 / 1024)) MB, enveloped, SHA-256, RSA 2048"
QUORVEX_KEYSTORE=$work/ks QUORVEX_SYSTEM_ROOTS=0 \
    measure quorvex "$build/quorvex-host" --plugin "$build/npquorvex.so" "$work/verify.js" \
    "$work/signed.xml"
measure xmlsec1 xmlsec1 --verify "${trust[@]}" "$work/signed.xml"

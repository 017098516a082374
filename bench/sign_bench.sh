#!/usr/bin/env bash
# Enveloped SHA-256 signature over a 10 MB document: plugin.sign through quorvex-host
# beside `xmlsec1 --sign` with the same key, wall time and peak memory (GNU time).
#   bench/sign_bench.sh [BUILD_DIR]   (default build/; needs its pki, built by test_pki)
# A benchmark to run by hand, not a test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

make_document "$work/doc.xml"
add_template "$work/doc.xml" "$work/doc-template.xml"  # xmlsec1 signs a template
make_keystore
write_scripts

echo "document: $(($(stat -c %s "$work/doc.xml") / 1024 / 1024)) MB, enveloped, SHA-256, RSA 2048"
QUORVEX_KEYSTORE=$work/ks QUORVEX_SYSTEM_ROOTS=0 QUORVEX_CHOOSER=first \
    measure quorvex "$build/quorvex-host" --plugin "$build/npquorvex.so" "$work/sign.js" \
    "$work/doc.xml" "$work/signed-quorvex.xml"
measure xmlsec1 xmlsec1 --sign --privkey-pem "$pki/signer.key,$pki/signer.crt" \
    --output "$work/signed-xmlsec1.xml" "$work/doc-template.xml"
xmlsec1 --verify "${trust[@]}" "$work/signed-quorvex.xml" >/dev/null 2>&1 && echo "xmlsec1 verifies the quorvex signature"

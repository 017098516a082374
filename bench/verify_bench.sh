#!/usr/bin/env bash
# Verifying an enveloped SHA-256 signature over a 10 MB document: plugin.verify through
# quorvex-host beside `xmlsec1 --verify`, wall time and peak memory (GNU time). The
# document is signed by xmlsec1, so both verify the same bytes.
#   bench/verify_bench.sh [BUILD_DIR]   (default build/; needs its pki, built by test_pki)
# A benchmark to run by hand, not a test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
pki=$build/pki
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The document of the signing benchmark, with the signature skeleton xmlsec1 fills.
python3 - "$work/doc-template.xml" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("<invoice>")
    i = 0
    while f.tell() < 10 * 1024 * 1024:
        f.write('<line n="%d"><text>Item %d, consulting hours</text><amount>%d.00</amount></line>\n' % (i, i, i % 997))
        i += 1
    f.write('<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>'
            '<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>'
            '<SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>'
            '<Reference URI=""><Transforms>'
            '<Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/></Transforms>'
            '<DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><DigestValue/></Reference>'
            '</SignedInfo><SignatureValue/><KeyInfo><X509Data/></KeyInfo></Signature></invoice>')
PY
xmlsec1 --sign --privkey-pem "$pki/signer.key,$pki/signer.crt" --output "$work/signed.xml" \
    "$work/doc-template.xml"
mkdir -p "$work/ks"/{personal,other,root}
cp "$pki/signer.pem" "$work/ks/personal/"
cp "$pki/intermediate.crt" "$work/ks/other/"
cp "$pki/root.crt" "$work/ks/root/"
cat > "$work/verify.js" <<'JS'
var prop = plugin.createPropObject();
prop.cFileNames = args[0];
var result = plugin.verify(prop);
if (result.error !== 1) throw new Error("verify failed: " + result.error + " " + result.errorMessage);
JS

measure() {
    local name=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
        { cat "$work/err"; exit 1; }
    read -r seconds user system kilobytes < "$work/time"
    printf '%-10s %6s s wall %6s s user %6s s system %6s MB peak\n' "$name" "$seconds" \
        "$user" "$system" "$((kilobytes / 1024))"
}
echo "document: $(($(stat -c %s "$work/signed.xml") / 1024 / 1024)) MB, enveloped, SHA-256, RSA 2048"
QUORVEX_KEYSTORE=$work/ks QUORVEX_SYSTEM_ROOTS=0 \
    measure quorvex "$build/quorvex-host" --plugin "$build/npquorvex.so" "$work/verify.js" \
    "$work/signed.xml"
measure xmlsec1 xmlsec1 --verify --trusted-pem "$pki/root.crt" \
    --untrusted-pem "$pki/intermediate.crt" "$work/signed.xml"

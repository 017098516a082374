# Shared by the benchmarks: sourced with BUILD_DIR as $1 (default build/, which needs its
# pki, built by test_pki). Sets root, build, pki and a work folder removed at exit.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
pki=$build/pki
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_document FILE [with-template]: about 10 MB of invoice lines; with "with-template"
# the enveloped SHA-256 signature skeleton that `xmlsec1 --sign` fills comes last.
make_document() {
    python3 - "$1" "${2:-}" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("<invoice>")
    i = 0
    while f.tell() < 10 * 1024 * 1024:
        f.write('<line n="%d"><text>Item %d, consulting hours</text><amount>%d.00</amount></line>\n' % (i, i, i % 997))
        i += 1
    if sys.argv[2] == "with-template":
        f.write('<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>'
                '<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>'
                '<SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>'
                '<Reference URI=""><Transforms>'
                '<Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/></Transforms>'
                '<DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><DigestValue/></Reference>'
                '</SignedInfo><SignatureValue/><KeyInfo><X509Data/></KeyInfo></Signature>')
    f.write("</invoice>")
PY
}

# A key store with the test signer, its intermediate and the root, in $work/ks.
make_keystore() {
    mkdir -p "$work/ks"/{personal,other,root}
    cp "$pki/signer.pem" "$work/ks/personal/"
    cp "$pki/intermediate.crt" "$work/ks/other/"
    cp "$pki/root.crt" "$work/ks/root/"
}

# measure NAME COMMAND...: one line with wall time, CPU times and peak memory (GNU time).
measure() {
    local name=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
        { cat "$work/err"; exit 1; }
    read -r seconds user system kilobytes < "$work/time"
    printf '%-10s %6s s wall %6s s user %6s s system %6s MB peak\n' "$name" "$seconds" \
        "$user" "$system" "$((kilobytes / 1024))"
}

# Shared by the benchmarks: sourced with BUILD_DIR as $1 (default build/, which needs its
# pki, built by test_pki). Sets root, build, pki, xmlsec1's trust arguments over that pki
# and a work folder removed at exit.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
pki=$build/pki
source "$root/tests/interop/xmlsec_trust.sh"
xmlsec_trust "$pki"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_document FILE [with-template]: about 10 MB of invoice lines; with "with-template"
# the enveloped SHA-256 signature skeleton that `xmlsec1 --sign` fills comes last.
make_document() {
    python3 - "$1" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("<invoice>")
    i = 0
    while f.tell() < 10 * 1024 * 1024:
        f.write('<line n="%d"><text>Item %d, consulting hours</text><amount>%d.00</amount></line>\n' % (i, i, i % 997))
        i += 1
    f.write("</invoice>")
PY
    if [ "${2:-}" = with-template ]; then add_template "$1" "$1"; fi
}

# add_template IN OUT: IN with the enveloped SHA-256 signature skeleton that `xmlsec1 --sign`
# fills as the last child of its document element.
add_template() {
    python3 - "$1" "$2" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
end = text.rstrip().rindex("</")
skeleton = ('<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>'
            '<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>'
            '<SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>'
            '<Reference URI=""><Transforms>'
            '<Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/></Transforms>'
            '<DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><DigestValue/></Reference>'
            '</SignedInfo><SignatureValue/><KeyInfo><X509Data/></KeyInfo></Signature>')
open(sys.argv[2], "w", encoding="utf-8").write(text[:end] + skeleton + text[end:])
PY
}

# make_keystore [IDENTITY]: a key store with the test authority's IDENTITY (default signer),
# its intermediate and the root, in $work/ks.
make_keystore() {
    mkdir -p "$work/ks"/{personal,other,root}
    cp "$pki/${1:-signer}.pem" "$work/ks/personal/"
    cp "$pki/intermediate.crt" "$work/ks/other/"
    cp "$pki/root.crt" "$work/ks/root/"
}

# Page scripts: $work/sign.js INPUT OUTPUT signs enveloped with SHA-256 and RSA;
# $work/verify.js INPUT verifies every signature.
write_scripts() {
    cat > "$work/sign.js" <<'JS'
var prop = plugin.createPropObject();
prop.cFileNames = args[0];
prop.xmlNodePaths = "X;";
prop.outputType = 0x2 | 0x1000 | 0x80000;
var result = plugin.sign(prop);
if (result.error !== 1) throw new Error("sign failed: " + result.error + " " + result.errorMessage);
plugin.saveToFile(args[1], result.xml);
JS
    cat > "$work/verify.js" <<'JS'
var prop = plugin.createPropObject();
prop.cFileNames = args[0];
var result = plugin.verify(prop);
if (result.error !== 1) throw new Error("verify failed: " + result.error + " " + result.errorMessage);
JS
}

# run_timed COMMAND...: runs the command once; sets seconds, user, system, kilobytes (GNU time).
run_timed() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
        { cat "$work/err"; exit 1; }
    read -r seconds user system kilobytes < "$work/time"
}

# measure NAME COMMAND...: one line with wall time, CPU times and peak memory.
measure() {
    local name=$1
    shift
    run_timed "$@"
    printf '%-10s %6s s wall %6s s user %6s s system %6s MB peak\n' "$name" "$seconds" \
        "$user" "$system" "$((kilobytes / 1024))"
}

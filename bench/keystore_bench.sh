#!/usr/bin/env bash
# The key store's share of an everyday operation: sign and verify examples/invoice.xml
# (enveloped, SHA-256) with the system CA bundle on, through quorvex-host beside xmlsec1.
# Medians of RUNS processes (default 15) of CPU time (user + system) and peak memory, then
# one page that does 20 operations in one process (what a page that signs repeatedly costs).
#   bench/keystore_bench.sh [BUILD_DIR]   (RUNS=N in the environment to change the count)
# A benchmark to run by hand, not a test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

runs=${RUNS:-15}
make_keystore
invoice=$root/examples/invoice.xml
cat > "$work/op.js" <<'JS'
// args: sign|verify INPUT [OUTPUT] [COUNT]
var count = args.length > 3 ? parseInt(args[3], 10) : 1;
for (var i = 0; i < count; i++) {
    var prop = plugin.createPropObject();
    prop.cFileNames = args[1];
    var result;
    if (args[0] === "sign") {
        prop.xmlNodePaths = "X;";
        prop.outputType = 0x2 | 0x1000 | 0x80000;
        result = plugin.sign(prop);
    } else {
        result = plugin.verify(prop);
    }
    if (result.error !== 1) throw new Error(args[0] + " failed: " + result.error + " " + result.errorMessage);
    if (args[0] === "sign" && i === 0) plugin.saveToFile(args[2], result.xml);
}
JS
xmlsec1 --sign --privkey-pem "$pki/signer.key,$pki/signer.crt" --output "$work/template-signed.xml" \
    <(python3 - "$invoice" <<'PY'
import sys
text = open(sys.argv[1]).read()
end = text.rindex("</")
print(text[:end] + '<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>'
      '<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>'
      '<SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>'
      '<Reference URI=""><Transforms>'
      '<Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/></Transforms>'
      '<DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><DigestValue/></Reference>'
      '</SignedInfo><SignatureValue/><KeyInfo><X509Data/></KeyInfo></Signature>' + text[end:], end="")
PY
)

# median NAME COMMAND...: medians of CPU seconds and peak MB over $runs runs.
median() {
    local name=$1
    shift
    : > "$work/samples"
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
            { cat "$work/err"; exit 1; }
        awk '{ printf "%.3f %d\n", $1 + $2, $3 / 1024 }' "$work/time" >> "$work/samples"
    done
    local cpu memory
    cpu=$(cut -d' ' -f1 "$work/samples" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    memory=$(cut -d' ' -f2 "$work/samples" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    printf '%-28s %6.3f s CPU %5d MB peak\n' "$name" "$cpu" "$memory"
}

host() {
    env -u QUORVEX_SYSTEM_ROOTS QUORVEX_KEYSTORE="$work/ks" QUORVEX_CHOOSER=first \
        "$build/quorvex-host" --plugin "$build/npquorvex.so" "$work/op.js" "$@"
}
export -f host
export build work

echo "examples/invoice.xml, enveloped, SHA-256, RSA 2048, system CA bundle on; medians of $runs"
median "quorvex sign" bash -c 'host sign "$0" "$1"' "$invoice" "$work/signed.xml"
median "xmlsec1 sign" xmlsec1 --sign --privkey-pem "$pki/signer.key,$pki/signer.crt" \
    --output "$work/xmlsec1-signed.xml" "$work/template-signed.xml"
median "quorvex verify" bash -c 'host verify "$0"' "$work/signed.xml"
median "xmlsec1 verify" xmlsec1 --verify "${trust[@]}" "$work/signed.xml"
median "quorvex sign x20, 1 process" bash -c 'host sign "$0" "$1" 20' "$invoice" "$work/s2.xml"
median "quorvex verify x20, 1 process" bash -c 'host verify "$0" "" 20' "$work/signed.xml"

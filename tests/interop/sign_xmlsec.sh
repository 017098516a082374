#!/usr/bin/env bash
# xmlsec1 verifies what plugin.sign produces:
#   sign_xmlsec.sh HOST PLUGIN PKI_DIR SOURCE_DIR WORK_DIR
# Signs every shape with tests/pages/sign_shapes.js through quorvex-host, then runs
# `xmlsec1 --verify` on each document the script lists in verify.txt, with the test root
# as the only trust anchor (the intermediate as untrusted helper) or the HMAC key.
set -uo pipefail
host=$1 plugin=$2 pki=$3 src=$4 work=$5
source "$src/tests/interop/xmlsec_trust.sh"
rm -rf "$work"
mkdir -p "$work/out"
mkdir -p "$work/keystore"/{personal,other,root}
cp "$pki/signer.pem" "$work/keystore/personal/" &&
    cp "$pki/intermediate.crt" "$work/keystore/other/" &&
    cp "$pki/root.crt" "$work/keystore/root/" || exit 1
cat "$src"/tests/pages/lib/*.js "$src/tests/pages/sign_shapes.js" > "$work/sign_shapes.js"
QUORVEX_KEYSTORE="$work/keystore" QUORVEX_SYSTEM_ROOTS=0 \
    QUORVEX_CHOOSER="subject:Quorvex Signer" QUORVEX_DIALOG_LOG="$work/out/dialogs.log" \
    "$host" --plugin "$plugin" "$work/sign_shapes.js" "$work/out" || exit 1

failed=0
count=0
while IFS=$'\t' read -r file options; do
    [ -n "$file" ] || continue
    count=$((count + 1))
    xmlsec_trust "$pki" "$options"
    # shellcheck disable=SC2086
    if out=$(xmlsec1 --verify "${trust[@]}" $options "$work/out/$file" 2>&1); then
        echo "verified: $file"
    else
        echo "NOT VERIFIED: $file ($options)"
        echo "$out" | sed 's/^/    /'
        failed=1
    fi
done < "$work/out/verify.txt"
[ "$count" -gt 0 ] || { echo "nothing was signed"; exit 1; }

# The same check must refuse a document changed after signing.
sed 's|<item>1</item>|<item>9</item>|' "$work/out/enveloped_sha1.xml" > "$work/tampered.xml"
xmlsec_trust "$pki"
if xmlsec1 --verify "${trust[@]}" "$work/tampered.xml" >/dev/null 2>&1; then
    echo "NOT REFUSED: a tampered document verified"
    failed=1
fi
exit $failed

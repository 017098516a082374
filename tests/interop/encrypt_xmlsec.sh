#!/usr/bin/env bash
# XML Encryption both ways with xmlsec1:
#   encrypt_xmlsec.sh HOST PLUGIN PKI_DIR SOURCE_DIR WORK_DIR
# 1. plugin.encrypt (encrypt_xmlsec.js) makes a whole file and elements for the test
#    recipient with every KeyInfo option that names the certificate and both algorithm
#    sets; `xmlsec1 --decrypt` with the recipient's key must give back the same bytes.
# 2. `xmlsec1 --encrypt` fills the templates of tests/interop/xenc (Triple-DES, AES-CBC and
#    AES-GCM content; RSA PKCS#1 v1.5 and RSA-OAEP key transport; a file and an element)
#    and plugin.decrypt (decrypt_xmlsec.js) must give back the same bytes.
set -uo pipefail
host=$1 plugin=$2 pki=$3 src=$4 work=$5
source "$src/tests/interop/xmlsec_trust.sh"
rm -rf "$work"
mkdir -p "$work/out" "$work/xmlsec" "$work/keystore"/{personal,other,root}
cp "$pki/recipient.pem" "$work/keystore/personal/" &&
    cp "$pki/intermediate.crt" "$work/keystore/other/" &&
    cp "$pki/root.crt" "$work/keystore/root/" || exit 1
# A file of every byte value, NUL bytes among them.
{ printf '%%PDF-1.4\n'; for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done
  head -c 4000 /dev/zero; } > "$work/file.bin"
base64 -w0 "$work/file.bin" > "$work/file.b64"
printf '<doc><item>secret</item><other a="1">more <b>text</b></other></doc>' > "$work/doc.xml"

run_page() {
    QUORVEX_KEYSTORE="$work/keystore" QUORVEX_SYSTEM_ROOTS=0 \
        QUORVEX_CHOOSER="subject:Quorvex Recipient" "$host" --plugin "$plugin" "$@"
}
without_declaration() { sed -e '1s/^<?xml[^>]*?>//' "$1" | tr -d '\n'; }
xmlsec_trust "$pki"
key=(--privkey-pem "$pki/recipient.key,$pki/recipient.crt" "${trust[@]}")

failed=0
run_page "$src/tests/interop/encrypt_xmlsec.js" "$work" || exit 1
count=0
while IFS=$'\t' read -r name kind options; do
    [ -n "$name" ] || continue
    count=$((count + 1))
    # shellcheck disable=SC2086
    if ! xmlsec1 --decrypt "${key[@]}" $options --output "$work/out/$name.plain" \
        "$work/out/$name.xml" > "$work/out/$name.log" 2>&1; then
        echo "NOT DECRYPTED by xmlsec1: $name"; sed 's/^/    /' "$work/out/$name.log"; failed=1
    elif [ "$kind" = file ] && ! cmp -s "$work/out/$name.plain" "$work/file.bin"; then
        echo "WRONG BYTES from xmlsec1: $name"; failed=1
    elif [ "$kind" = element ] && [ "$(without_declaration "$work/out/$name.plain")" != \
        "$(without_declaration "$work/doc.xml")" ]; then
        echo "WRONG DOCUMENT from xmlsec1: $name"; failed=1
    else
        echo "xmlsec1 decrypted: $name"
    fi
done < "$work/out/decrypt.txt"
[ "$count" -gt 0 ] || { echo "nothing was encrypted"; exit 1; }

for template in "$src"/tests/interop/xenc/*.tmpl; do
    name=$(basename "$template" .tmpl)
    case $name in
        des3*) session=des-192 ;;
        aes128*) session=aes-128 ;;
        *) session=aes-256 ;;
    esac
    case $name in
        *-file) data=(--binary-data "$work/file.bin") kind=file ;;
        *) data=(--xml-data "$work/doc.xml" --node-name item) kind=element ;;
    esac
    if ! xmlsec1 --encrypt --pubkey-cert-pem "$pki/recipient.crt" --session-key "$session" \
        "${data[@]}" --output "$work/xmlsec/$name.xml" "$template" > "$work/xmlsec/$name.log" 2>&1; then
        echo "xmlsec1 could not encrypt $name"; sed 's/^/    /' "$work/xmlsec/$name.log"; failed=1
        continue
    fi
    printf '%s\t%s\n' "$name" "$kind" >> "$work/xmlsec/list.txt"
done
run_page "$src/tests/interop/decrypt_xmlsec.js" "$work" || failed=1
exit $failed

#!/usr/bin/env bash
# plugin.verify checks what `xmlsec1 --sign` produces:
#   verify_xmlsec.sh HOST PLUGIN PKI_DIR SOURCE_DIR WORK_DIR
# Signs templates of every shape (enveloped, enveloping, detached; RSA-SHA1, RSA-SHA256,
# HMAC) with xmlsec1, changes some of the results, lists each document with what verify
# must answer in cases.txt, and runs tests/interop/verify_xmlsec.js through quorvex-host.
set -uo pipefail
host=$1 plugin=$2 pki=$3 src=$4 work=$5
rm -rf "$work"
mkdir -p "$work/out" "$work/keystore"/{personal,other,root,crls}
cp "$pki/signer.pem" "$work/keystore/personal/" &&
    cp "$pki/intermediate.crt" "$work/keystore/other/" &&
    cp "$pki/root.crt" "$work/keystore/root/" &&
    cp "$pki/root.crl" "$pki/intermediate.crl" "$work/keystore/crls/" || exit 1
out=$work/out
printf 'secret' > "$out/hmac.key"
printf 'attached text\n' > "$out/c.txt"

DS=http://www.w3.org/2000/09/xmldsig#
MORE=http://www.w3.org/2001/04/xmldsig-more#
C14N=http://www.w3.org/TR/2001/REC-xml-c14n-20010315
SHA1="${DS}sha1"
SHA256=http://www.w3.org/2001/04/xmlenc#sha256
X509='<KeyInfo><X509Data/></KeyInfo>'
ISSUER_SERIAL='<KeyInfo><X509Data><X509IssuerSerial/></X509Data></KeyInfo>'

# signed_info METHOD DIGEST URI [TRANSFORMS]
signed_info() {
    printf '<SignedInfo><CanonicalizationMethod Algorithm="%s"/><SignatureMethod Algorithm="%s"/>' "$C14N" "$1"
    printf '<Reference URI="%s">%s<DigestMethod Algorithm="%s"/><DigestValue/></Reference></SignedInfo>' "$3" "${4:-}" "$2"
}
enveloped() { # METHOD DIGEST KEYINFO
    printf '<invoice><item>1</item><item>2</item><Signature xmlns="%s">%s<SignatureValue/>%s</Signature></invoice>' \
        "$DS" "$(signed_info "$1" "$2" "" "<Transforms><Transform Algorithm=\"${DS}enveloped-signature\"/></Transforms>")" "$3"
}
enveloping() { # METHOD DIGEST KEYINFO
    printf '<Signature xmlns="%s" Id="sig">%s<SignatureValue/>%s<Object Id="obj"><data>item 1</data></Object></Signature>' \
        "$DS" "$(signed_info "$1" "$2" "#obj")" "$3"
}
detached_file() { # METHOD DIGEST KEYINFO
    printf '<Signature xmlns="%s">%s<SignatureValue/>%s</Signature>' "$DS" "$(signed_info "$1" "$2" "file://$out/c.txt")" "$3"
}
detached_element() { # METHOD DIGEST KEYINFO
    printf '<doc><item Id="i1">1</item><Signature xmlns="%s">%s<SignatureValue/>%s</Signature></doc>' \
        "$DS" "$(signed_info "$1" "$2" "#i1")" "$3"
}
# Documents whose canonical form the signature library's own canonicaliser gets wrong:
# attributes of two namespaces whose URIs begin alike, and exclusive canonicalisation of an
# element that undeclares the default namespace.
prefixed_uris() { # METHOD DIGEST KEYINFO
    printf '<invoice xmlns:y="http://example.com/ns" xmlns:w="http://example.com/ns2"><item w:a="6" y:c="5">1</item><Signature xmlns="%s">%s<SignatureValue/>%s</Signature></invoice>' \
        "$DS" "$(signed_info "$1" "$2" "" "<Transforms><Transform Algorithm=\"${DS}enveloped-signature\"/></Transforms>")" "$3"
}
exclusive_default() { # METHOD DIGEST KEYINFO
    printf '<doc xmlns="urn:u"><item xmlns="" Id="i1"><sub/></item><Signature xmlns="%s">%s<SignatureValue/>%s</Signature></doc>' \
        "$DS" "$(signed_info "$1" "$2" "#i1" "<Transforms><Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/></Transforms>")" "$3"
}

failed=0
cases=$out/cases.txt
: > "$cases"
# sign NAME SHAPE METHOD DIGEST KEYINFO KEY_OPTION... ; then the verify parameters (JSON),
# the code, the status pattern and the message pattern of the case go to cases.txt.
sign() {
    local name=$1 shape=$2 method=$3 digest=$4 keyinfo=$5
    shift 5
    "$shape" "$method" "$digest" "$keyinfo" > "$work/$name.tmpl.xml"
    if ! xmlsec1 --sign --id-attr:Id item --id-attr:Id "${DS}:Object" "$@" \
        --output "$out/$name.xml" "$work/$name.tmpl.xml" 2> "$work/$name.err"; then
        echo "xmlsec1 could not sign $name:"; sed 's/^/    /' "$work/$name.err"
        failed=1
    fi
}
expect() { printf '%s\t%s\t%s\t%s\t%s\n' "$@" >> "$cases"; }
signer=(--privkey-pem "$pki/signer.key,$pki/signer.crt")
ANY='^$'

sign enveloped_rsa_sha1 enveloped "${DS}rsa-sha1" "$SHA1" "$X509" "${signer[@]}"
expect enveloped_rsa_sha1.xml '{}' 1 '^111X$' "$ANY"
sign enveloped_rsa_sha256 enveloped "${MORE}rsa-sha256" "$SHA256" "$X509" "${signer[@]}"
expect enveloped_rsa_sha256.xml '{}' 1 '^111X$' "$ANY"
sign enveloping_rsa_sha256 enveloping "${MORE}rsa-sha256" "$SHA256" "$X509" "${signer[@]}"
expect enveloping_rsa_sha256.xml '{}' 1 '^111X$' "$ANY"
sign detached_file detached_file "${DS}rsa-sha1" "$SHA1" "$X509" "${signer[@]}"
expect detached_file.xml '{}' 1 '^111X$' "$ANY"
sign detached_element detached_element "${MORE}rsa-sha256" "$SHA256" "$X509" "${signer[@]}"
expect detached_element.xml '{}' 1 '^111X$' "$ANY"
sign hmac_sha1 enveloped "${DS}hmac-sha1" "$SHA1" "" --hmackey "$out/hmac.key"
expect hmac_sha1.xml '{"hmacPassword":"secret"}' 1 '^XX1X$' "$ANY"
sign hmac_sha256 enveloping "${MORE}hmac-sha256" "$SHA256" "" --hmackey "$out/hmac.key"
expect hmac_sha256.xml '{"hmacPassword":"secret"}' 1 '^XX1X$' "$ANY"
sign prefixed_uris prefixed_uris "${MORE}rsa-sha256" "$SHA256" "$X509" "${signer[@]}"
expect prefixed_uris.xml '{}' 1 '^111X$' "$ANY"
sign exclusive_default exclusive_default "${MORE}rsa-sha256" "$SHA256" "$X509" "${signer[@]}"
expect exclusive_default.xml '{}' 1 '^111X$' "$ANY"
# The user's own certificate is found from its issuer and serial; someone else's is not.
sign issuer_serial_own enveloped "${DS}rsa-sha1" "$SHA1" "$ISSUER_SERIAL" "${signer[@]}"
expect issuer_serial_own.xml '{}' 1 '^111X$' "$ANY"
sign issuer_serial_foreign enveloped "${DS}rsa-sha1" "$SHA1" "$ISSUER_SERIAL" \
    --privkey-pem "$pki/user2.key,$pki/user2.crt"
expect issuer_serial_foreign.xml '{}' -14 '^$' '.'
sign foreign_certificate enveloped "${MORE}rsa-sha256" "$SHA256" "$X509" \
    --privkey-pem "$pki/user2.key,$pki/user2.crt"
expect foreign_certificate.xml '{}' 1 '^111X$' "$ANY"
# The signer's certificate does not decide whether the signature holds; its entry shows it.
sign expired enveloped "${DS}rsa-sha1" "$SHA1" "$X509" --privkey-pem "$pki/expired.key,$pki/expired.crt"
expect expired.xml '{}' 1 '^0.1X$' "$ANY"
sign revoked enveloped "${DS}rsa-sha1" "$SHA1" "$X509" --privkey-pem "$pki/revoked.key,$pki/revoked.crt"
expect revoked.xml '{"outputType":8}' 1 '^..10$' "$ANY"

# A key that is not RSA is taken from the signer's certificate, never from a key value the
# KeyInfo carries besides it: otherwise the entry would name someone who did not sign.
# DSA with a 160-bit q, the only size the library's DSA-SHA1 reads; self-signed, so the
# chain position is "0" (a certificate made this second may not yet count as valid).
for n in dsa_a dsa_b; do
    openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 \
        -pkeyopt dsa_paramgen_q_bits:160 -out "$work/$n.param" 2>/dev/null &&
        openssl genpkey -paramfile "$work/$n.param" -out "$work/$n.key" &&
        openssl req -x509 -new -key "$work/$n.key" -subj "/CN=$n" -days 3650 -sha1 \
            -out "$work/$n.crt" 2>/dev/null || { echo "no DSA keys"; failed=1; }
done
sign dsa_certificate enveloped "${DS}dsa-sha1" "$SHA1" "$X509" \
    --privkey-pem "$work/dsa_a.key,$work/dsa_a.crt"
expect dsa_certificate.xml '{}' 1 '^.01X$' "$ANY"
sign dsa_key_value enveloped "${DS}dsa-sha1" "$SHA1" '<KeyInfo><KeyValue/></KeyInfo>' \
    --privkey-pem "$work/dsa_a.key,$work/dsa_a.crt"
other=$(grep -v -- ----- "$work/dsa_b.crt" | tr -d '\n')
sed "s|</KeyValue>|</KeyValue><X509Data><X509Certificate>$other</X509Certificate></X509Data>|" \
    "$out/dsa_key_value.xml" > "$out/dsa_other_certificate.xml"
expect dsa_other_certificate.xml '{}' -12 '^.00X$' 'failed'

# Changed after signing: -12 with the library's text, the entry's signature position "0".
tamper() { # NAME FROM TO
    sed "s|$2|$3|" "$out/$1.xml" > "$out/$1_tampered.xml"
    cmp -s "$out/$1.xml" "$out/$1_tampered.xml" && { echo "nothing changed in $1"; failed=1; }
}
tamper enveloped_rsa_sha1 '<item>1</item>' '<item>9</item>'
expect enveloped_rsa_sha1_tampered.xml '{}' -12 '^110X$' 'failed'
tamper enveloped_rsa_sha256 '<item>2</item>' '<item>3</item>'
expect enveloped_rsa_sha256_tampered.xml '{}' -12 '^110X$' 'failed'
tamper enveloping_rsa_sha256 'item 1' 'item 2'
expect enveloping_rsa_sha256_tampered.xml '{}' -12 '^110X$' 'failed'
tamper detached_element '>1<' '>2<'
expect detached_element_tampered.xml '{}' -12 '^110X$' 'failed'
tamper hmac_sha256 'item 1' 'item 2'
expect hmac_sha256_tampered.xml '{"hmacPassword":"secret"}' -12 '^XX0X$' 'failed'
expect hmac_sha1.xml '{"hmacPassword":"guess"}' -12 '^XX0X$' '.'

cat "$src"/tests/pages/lib/*.js "$src/tests/interop/verify_xmlsec.js" > "$work/verify_xmlsec.js"
QUORVEX_KEYSTORE="$work/keystore" QUORVEX_SYSTEM_ROOTS=0 QUORVEX_DIALOG_LOG="$out/dialogs.log" \
    "$host" --plugin "$plugin" "$work/verify_xmlsec.js" "$out" || failed=1
exit $failed

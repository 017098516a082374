#!/usr/bin/env bash
# A 50 MB file encrypted and decrypted whole (Triple-DES CBC, RSA PKCS#1 v1.5): plugin.encrypt
# and plugin.decrypt through quorvex-host beside `xmlsec1 --encrypt/--decrypt` on the same
# file and `openssl enc -des-ede3-cbc` (the raw cipher, the practical limit); wall time and
# peak memory (GNU time).
#   bench/encrypt_bench.sh [BUILD_DIR]   (default build/; needs its pki, built by test_pki)
# A benchmark to run by hand, not a test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

head -c $((50 * 1024 * 1024)) /dev/urandom > "$work/file.bin"
make_keystore recipient
cat > "$work/encrypt.js" <<'JS'
var prop = plugin.createPropObject();
prop.cFileNames = args[0];
prop.outputType = 0x1000;
var result = plugin.encrypt(prop);
if (result.error !== 1) throw new Error("encrypt failed: " + result.error + " " + result.errorMessage);
plugin.saveToFile(args[1], result.xml);
JS
cat > "$work/decrypt.js" <<'JS'
var prop = plugin.createPropObject();
prop.cFileNames = args[0];
prop.outputType = 0x2;
var result = plugin.decrypt(prop);
if (result.error !== 1) throw new Error("decrypt failed: " + result.error + " " + result.errorMessage);
plugin.saveToFile(args[1], result.xmlBase64, "base64");
JS
cat > "$work/template.xml" <<'XML'
<EncryptedData xmlns="http://www.w3.org/2001/04/xmlenc#">
<EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#tripledes-cbc"/>
<KeyInfo xmlns="http://www.w3.org/2000/09/xmldsig#"><EncryptedKey xmlns="http://www.w3.org/2001/04/xmlenc#">
<EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#rsa-1_5"/>
<KeyInfo xmlns="http://www.w3.org/2000/09/xmldsig#"><X509Data><X509Certificate/></X509Data></KeyInfo>
<CipherData><CipherValue/></CipherData></EncryptedKey></KeyInfo>
<CipherData><CipherValue/></CipherData></EncryptedData>
XML
export QUORVEX_KEYSTORE=$work/ks QUORVEX_SYSTEM_ROOTS=0 QUORVEX_CHOOSER=first
host=("$build/quorvex-host" --plugin "$build/npquorvex.so")
key=$(openssl rand -hex 24)
iv=$(openssl rand -hex 8)

echo "file: 50 MB of random bytes, Triple-DES CBC, RSA 2048 PKCS#1 v1.5"
measure "quorvex encrypt" "${host[@]}" "$work/encrypt.js" "$work/file.bin" "$work/q.xml"
measure "quorvex decrypt" "${host[@]}" "$work/decrypt.js" "$work/q.xml" "$work/q.bin"
measure "xmlsec1 encrypt" xmlsec1 --encrypt --pubkey-cert-pem "$pki/recipient.crt" \
    --session-key des-192 --binary-data "$work/file.bin" --output "$work/x.xml" "$work/template.xml"
measure "xmlsec1 decrypt" xmlsec1 --decrypt --privkey-pem "$pki/recipient.key,$pki/recipient.crt" \
    --output "$work/x.bin" "$work/x.xml"
measure "openssl enc" openssl enc -des-ede3-cbc -K "$key" -iv "$iv" -in "$work/file.bin" \
    -out "$work/o.bin"
measure "openssl dec" openssl enc -d -des-ede3-cbc -K "$key" -iv "$iv" -in "$work/o.bin" \
    -out "$work/o.plain"
cmp -s "$work/file.bin" "$work/q.bin" && echo "quorvex gives back the same bytes"
xmlsec1 --decrypt --privkey-pem "$pki/recipient.key,$pki/recipient.crt" --output "$work/qx.bin" \
    "$work/q.xml" >/dev/null 2>&1 && cmp -s "$work/file.bin" "$work/qx.bin" &&
    echo "xmlsec1 decrypts the quorvex file to the same bytes"

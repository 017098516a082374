#!/usr/bin/env bash
# Identities whose private key needs a password: a PKCS#12 file (certificate readable without
# the password), an encrypted PKCS#8 PEM and a traditional encrypted PEM in personal/, each
# listed without the password and unlocked through the headless key password prompt
# (QUORVEX_KEY_PASSWORD, QUORVEX_KEY_PASSWORD_<attempt>) when sign or decrypt needs the key;
# and a sealed PKCS#12 file (openssl's default export: the certificates encrypted too), whose
# password sign and decrypt ask once when they list the identities, and verify never asks:
#   locked_keys.sh HOST PLUGIN PKI_DIR SOURCE_DIR WORK_DIR
# Each row runs tests/pages/locked_key.js in a fresh process and checks the result code, the
# prompts the dialog log recorded, that xmlsec1 verifies the signature or that the decryption
# gives the original back (xmlsec1 decrypts the same document with the plain key), and that
# no password ever reaches the dialog log or the module's log.
set -uo pipefail
host=$1 plugin=$2 pki=$3 src=$4 work=$5
source "$src/tests/interop/xmlsec_trust.sh"
xmlsec_trust "$pki"
rm -rf "$work"
mkdir -p "$work/keys"
right='Qv-locked-7Right'
wrong='Qv-locked-9Wrong'
openssl pkcs12 -export -in "$pki/signer.crt" -inkey "$pki/signer.key" -name signer \
    -certpbe NONE -passout "pass:$right" -out "$work/keys/signer.p12" &&
    openssl pkcs8 -topk8 -in "$pki/signer.key" -v2 aes-256-cbc -passout "pass:$right" \
        -out "$work/keys/encrypted.key" &&
    cat "$pki/signer.crt" "$work/keys/encrypted.key" > "$work/keys/signer-pkcs8.pem" &&
    openssl rsa -in "$pki/signer.key" -traditional -aes256 -passout "pass:$right" \
        -out "$work/keys/legacy.key" 2>/dev/null &&
    cat "$pki/signer.crt" "$work/keys/legacy.key" > "$work/keys/signer-legacy.pem" &&
    openssl pkcs12 -export -in "$pki/signer.crt" -inkey "$pki/signer.key" -name signer \
        -passout "pass:$right" -out "$work/keys/sealed.p12" || exit 1
# Sealed indeed: without the password not even a certificate shows.
openssl pkcs12 -in "$work/keys/sealed.p12" -nokeys -passin pass: > /dev/null 2>&1 &&
    { echo "FAILED: sealed.p12 opens without its password"; exit 1; }
printf '<invoice><item>locked key</item><total>12.00</total></invoice>' > "$work/doc.xml"
# A key store with the plain key: encrypts to the sealed file's certificate and signs the
# document the verify row reads.
mkdir -p "$work/plain"/{personal,other,root}
cat "$pki/signer.crt" "$pki/signer.key" > "$work/plain/personal/signer.pem" &&
    chmod 600 "$work/plain/personal/signer.pem" &&
    cp "$pki/intermediate.crt" "$work/plain/other/" && cp "$pki/root.crt" "$work/plain/root/" &&
    QUORVEX_KEYSTORE="$work/plain" QUORVEX_SYSTEM_ROOTS=0 QUORVEX_CHOOSER="subject:Quorvex Signer" \
        "$host" --plugin "$plugin" "$src/tests/pages/locked_key.js" "$work" sign \
        "$work/doc.xml" "$work/signed.xml" > /dev/null 2>&1 || exit 1

# name | personal file | operation | environment | code | attempts the prompt was shown for
cases=(
    "p12 right|signer.p12|sign|QUORVEX_KEY_PASSWORD=$right|1|1"
    "p12 wrong then right|signer.p12|sign|QUORVEX_KEY_PASSWORD_1=$wrong QUORVEX_KEY_PASSWORD=$right|1|1,2"
    "p12 no password variable|signer.p12|sign||-72|1"
    "p12 wrong every time|signer.p12|sign|QUORVEX_KEY_PASSWORD=$wrong|-73|1,2,3"
    "PKCS#8 PEM right|signer-pkcs8.pem|sign|QUORVEX_KEY_PASSWORD=$right|1|1"
    "PKCS#8 PEM cancelled after a wrong one|signer-pkcs8.pem|sign|QUORVEX_KEY_PASSWORD_1=$wrong|-72|1,2"
    "traditional PEM wrong then right|signer-legacy.pem|sign|QUORVEX_KEY_PASSWORD_1=$wrong QUORVEX_KEY_PASSWORD_2=$wrong QUORVEX_KEY_PASSWORD=$right|1|1,2,3"
    "p12 decrypt right|signer.p12|decrypt|QUORVEX_KEY_PASSWORD=$right|1|1"
    "PKCS#8 PEM decrypt wrong then right|signer-pkcs8.pem|decrypt|QUORVEX_KEY_PASSWORD_1=$wrong QUORVEX_KEY_PASSWORD=$right|1|1,2"
    "traditional PEM decrypt no password variable|signer-legacy.pem|decrypt||-72|1"
    "p12 decrypt wrong every time|signer.p12|decrypt|QUORVEX_KEY_PASSWORD=$wrong|-73|1,2,3"
    "sealed p12 right|sealed.p12|sign|QUORVEX_KEY_PASSWORD=$right|1|1"
    "sealed p12 wrong then right|sealed.p12|sign|QUORVEX_KEY_PASSWORD_1=$wrong QUORVEX_KEY_PASSWORD=$right|1|1,2"
    "sealed p12 no password variable|sealed.p12|sign||-72|1"
    "sealed p12 wrong every time|sealed.p12|sign|QUORVEX_KEY_PASSWORD=$wrong|-73|1,2,3"
    "sealed p12 two operations|sealed.p12|sign-twice|QUORVEX_KEY_PASSWORD=$right|1|1,1"
    "sealed p12 two operations, remembered|sealed.p12|sign-twice|QUORVEX_KEY_PASSWORD=$right QUORVEX_KEY_PASSWORD_REMEMBER=1|1|1"
    "sealed p12 decrypt right|sealed.p12|decrypt|QUORVEX_KEY_PASSWORD=$right|1|1"
    "sealed p12 decrypt no password variable|sealed.p12|decrypt||-72|1"
    "sealed p12 decrypt wrong every time|sealed.p12|decrypt|QUORVEX_KEY_PASSWORD=$wrong|-73|1,2,3"
    "sealed p12 verify asks nothing|sealed.p12|verify|QUORVEX_KEY_PASSWORD=$right|1|"
    "sealed p12 chooser|sealed.p12|choose|QUORVEX_KEY_PASSWORD=$right|1|1"
    "sealed p12 chooser, cancelled|sealed.p12|choose||0|1"
)

# The module logs into the user database's home, whatever $HOME says, when the log folder
# exists: made for this run when missing, and removed again (only what was made).
home=$(getent passwd "$(id -u)" | cut -d: -f6)
made=
for part in Library Library/Preferences Library/Preferences/Quorvex; do
    if [[ ! -d $home/$part ]]; then
        mkdir -p "$home/Library/Preferences/Quorvex" || exit 1
        made=$home/$part
        break
    fi
done
[[ -n $made ]] && trap 'rm -rf "$made"' EXIT
module_log=$home/Library/Preferences/Quorvex/QuorvexSafari.log

failed=0
fail() { echo "FAILED: $name: $*"; failed=1; }

for row in "${cases[@]}"; do
    IFS='|' read -r name file operation environment code attempts <<< "$row"
    dir="$work/$(echo "$name" | tr -c 'A-Za-z0-9\n' '_')"
    mkdir -p "$dir/ks"/{personal,other,root}
    cp "$work/keys/$file" "$dir/ks/personal/" && chmod 600 "$dir/ks/personal/$file"
    cp "$pki/intermediate.crt" "$dir/ks/other/" && cp "$pki/root.crt" "$dir/ks/root/"
    run() {
        # shellcheck disable=SC2086
        env -u QUORVEX_KEY_PASSWORD QUORVEX_KEYSTORE="$dir/ks" \
            QUORVEX_SYSTEM_ROOTS=0 QUORVEX_CHOOSER="subject:Quorvex Signer" \
            QUORVEX_DIALOG_LOG="$dir/dialogs.log" "$@"
    }
    input=$work/doc.xml
    [[ $operation == verify ]] && input=$work/signed.xml
    if [[ $operation == decrypt ]]; then
        # Encrypting to the certificate needs no private key: no prompt. A sealed file shows
        # no certificate to encrypt to: the plain key store's serves.
        encrypt_store=$dir/ks
        [[ $file == sealed* ]] && encrypt_store=$work/plain
        run env QUORVEX_KEYSTORE="$encrypt_store" "$host" --plugin "$plugin" \
            "$src/tests/pages/locked_key.js" "$dir" encrypt \
            "$work/doc.xml" "$dir/encrypted.xml" > "$dir/encrypt.out" 2>&1 ||
            { fail "encrypt: $(cat "$dir/encrypt.out")"; continue; }
        input=$dir/encrypted.xml
        xmlsec1 --decrypt --privkey-pem "$pki/signer.key,$pki/signer.crt" \
            --output "$dir/xmlsec1.plain" "$input" > /dev/null 2>&1 &&
            cmp -s "$dir/xmlsec1.plain" "$work/doc.xml" || fail "xmlsec1 does not decrypt it"
    fi
    # shellcheck disable=SC2086
    run env $environment "$host" --plugin "$plugin" "$src/tests/pages/locked_key.js" "$dir" \
        "$operation" "$input" "$dir/out.xml" > "$dir/page.out" 2>&1 ||
        { fail "page: $(cat "$dir/page.out")"; continue; }
    grep -q "^code $code: " "$dir/page.out" || fail "expected code $code, got: $(cat "$dir/page.out")"
    shown=$(grep -o '"dialog":"KeyPasswordDlg"[^}]*' "$dir/dialogs.log" 2>/dev/null |
            grep -o '"attempt":[0-9]*' | cut -d: -f2 | paste -sd, -)
    [[ $shown == "$attempts" ]] || fail "prompts for attempts '$shown', expected '$attempts'"
    if [[ -n $attempts ]]; then
        grep '"dialog":"KeyPasswordDlg"' "$dir/dialogs.log" |
            grep -q "\"location\":\"File $file\"" || fail "the prompt does not say where the key lives"
        [[ -s $dir/dialogs.log ]] || fail "no dialog log"
    fi
    # A sealed file has nothing but its name to show.
    if [[ $file == sealed* && -n $attempts ]] &&
        grep '"dialog":"KeyPasswordDlg"' "$dir/dialogs.log" | grep -vq "\"identity\":\"$file\""; then
        fail "the prompt for a sealed file does not name the file"
    fi
    if [[ $code == 1 && $operation == sign* ]]; then
        xmlsec1 --verify "${trust[@]}" "$dir/out.xml" > /dev/null 2>&1 ||
            fail "xmlsec1 does not verify the signature"
    elif [[ $code == 1 && $operation == decrypt ]]; then
        cmp -s "$dir/out.xml" "$work/doc.xml" || fail "decryption differs from the original"
    elif [[ $code != 1 && -e $dir/out.xml ]]; then
        fail "output written although the key stayed locked"
    fi
    # The module's log records each wrong entry (never its text). It is shared by every test
    # and cut to its tail when large: read at once after the row.
    if [[ ,$attempts, == *,2,* && ! -e $home/Library/Preferences/Quorvex/do_not_log ]] &&
        ! grep -qF "Wrong password for the key in $dir/ks/personal/$file (attempt" "$module_log"; then
        fail "the module's log does not show the wrong passwords"
    fi
    for log in "$dir/dialogs.log" "$module_log"; do
        if [[ -e $log ]] && grep -qF -e "$right" -e "$wrong" "$log"; then
            fail "a password is in $log"
        fi
    done
    [[ $failed == 0 ]] && echo "ok: $name"
done
exit $failed

#!/usr/bin/env bash
# What a card reader does that SoftHSM2 cannot, through the page API: a PIN pad, and a token
# pulled out between the chooser's listing and signing.
#   token_reader.sh HOST PLUGIN SHIM PKI_DIR SOURCE_DIR WORK_DIR
# SHIM is the tests' PKCS#11 module (tests/pkcs11shim) over a copy of SoftHSM2's module with
# the tokens of scripts/tokens, the only module the key store names. SoftHSM2 as p11-kit
# registers it sees an empty token folder, so the tokens are seen through the shim alone.
# Each row runs tests/pages/token_keys.js with the shim's environment of the row:
#   QUORVEX_SHIM_PIN_PAD=PIN   the reader's pad takes PIN ("cancel": cancelled on the pad);
#                              the key password prompt must not be shown.
#   removed after DIALOG       the token is gone once DIALOG (ChooseCertDlg: the chooser,
#                              KeyPasswordDlg: the PIN prompt) was answered, as the dialog log
#                              tells.
# Signatures that succeed are verified by xmlsec1.
set -uo pipefail
host=$1 plugin=$2 shim=$3 pki=$4 src=$5 work=$6
source "$src/tests/interop/xmlsec_trust.sh"
xmlsec_trust "$pki"
rm -rf "$work"
mkdir -p "$work/out" "$work/keystore"/{other,root} "$work/no-tokens/tokens"
"$src/scripts/tokens" "$work/tokens" "$pki" || exit 1
cp "$pki/intermediate.crt" "$work/keystore/other/" && cp "$pki/root.crt" "$work/keystore/root/" &&
    cp "$(cat "$work/tokens/module")" "$work/softhsm2-copy.so" || exit 1
printf '%s\n' "$shim" >"$work/keystore/pkcs11-modules"
printf 'directories.tokendir = %s/no-tokens/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' \
    "$work" >"$work/no-tokens/softhsm2.conf"
cat "$src"/tests/pages/lib/*.js "$src/tests/pages/token_keys.js" >"$work/token_keys.js"
absent='The token that holds the private key is not present. Insert it and try again.'

# name | reader | operation | chooser subject | code | xmlsec1 | expected message
rows=(
    "PIN pad: signs, no prompt|QUORVEX_SHIM_PIN_PAD=1234|sign|Quorvex Signer|1|yes|"
    "PIN pad: decrypts, no prompt|QUORVEX_SHIM_PIN_PAD=1234|decrypt|Quorvex Recipient|1|no|"
    "PIN pad: wrong PIN typed|QUORVEX_SHIM_PIN_PAD=0000|sign|Quorvex Signer|-73|no|"
    "PIN pad: cancelled on the pad|QUORVEX_SHIM_PIN_PAD=cancel|sign|Quorvex Signer|-72|no|"
    "token removed after the chooser|removed after ChooseCertDlg|sign|Quorvex Signer|-76|no|$absent"
    "token removed during the PIN prompt, decrypting|removed after KeyPasswordDlg|decrypt|Quorvex Recipient|-76|no|$absent"
)

failed=0
for i in "${!rows[@]}"; do
    IFS='|' read -r name reader operation subject code verify message <<<"${rows[$i]}"
    log=$work/out/dialogs-$i.log
    reader_env=("$reader")
    [[ $reader == removed* ]] &&
        reader_env=(QUORVEX_SHIM_GONE_WHEN="$log" QUORVEX_SHIM_GONE_TEXT="\"dialog\":\"${reader##* }\"")
    message_arg=()
    [[ -n $message ]] && message_arg=("$message")
    problems=()
    # The prompt could answer: a row that must not prompt fails through the dialog log.
    env -u QUORVEX_KEY_PASSWORD_1 QUORVEX_KEY_PASSWORD=1234 "${reader_env[@]}" \
        QUORVEX_SHIM_MODULE="$work/softhsm2-copy.so" \
        QUORVEX_SHIM_SOFTHSM2_CONF="$work/tokens/softhsm2.conf" \
        SOFTHSM2_CONF="$work/no-tokens/softhsm2.conf" QUORVEX_KEYSTORE="$work/keystore" \
        QUORVEX_SYSTEM_ROOTS=0 QUORVEX_CHOOSER="subject:$subject" QUORVEX_DIALOG_LOG="$log" \
        "$host" --plugin "$plugin" "$work/token_keys.js" "$work/out" "$operation" "$code" \
        "signed-$i.xml" "${message_arg[@]}" >"$work/out/page-$i.txt" 2>&1 ||
        problems+=("the page: $(cat "$work/out/page-$i.txt")")
    [[ $reader == QUORVEX_SHIM_PIN_PAD=* ]] && grep -q '"dialog":"KeyPasswordDlg"' "$log" &&
        problems+=("the PIN was asked although the reader has a PIN pad")
    grep -q '"locations":\[[^]]*"Token Quorvex Token A"' "$log" ||
        problems+=("the chooser did not list the token through the shim")
    [[ $verify == yes ]] && ! xmlsec1 --verify "${trust[@]}" "$work/out/signed-$i.xml" \
        >/dev/null 2>&1 &&
        problems+=("xmlsec1 does not verify the signature")
    if ((${#problems[@]})); then
        printf 'FAILED: %s\n' "$name"
        printf '    %s\n' "${problems[@]}"
        failed=1
    else
        echo "ok: $name"
    fi
done
exit $failed

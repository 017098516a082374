#!/usr/bin/env bash
# Keys on SoftHSM2 tokens and in NSS databases through the page API, checked by xmlsec1:
#   token_xmlsec.sh HOST PLUGIN PKI_DIR SOURCE_DIR WORK_DIR
# Makes the tokens and databases of scripts/tokens, a key store that names them
# (pkcs11-modules with a module that does not load before the SoftHSM2 one; nss-databases),
# and runs tests/pages/token_keys.js once per row below with the row's chooser and key
# password answers. Signatures that must succeed are then verified by xmlsec1 with the test
# root as the only trust anchor.
set -uo pipefail
host=$1 plugin=$2 pki=$3 src=$4 work=$5
source "$src/tests/interop/xmlsec_trust.sh"
xmlsec_trust "$pki"
rm -rf "$work"
mkdir -p "$work/out" "$work/keystore"/{other,root}
"$src/scripts/tokens" "$work/tokens" "$pki" || exit 1
cp "$pki/intermediate.crt" "$work/keystore/other/" && cp "$pki/root.crt" "$work/keystore/root/" ||
    exit 1
printf '# a module that does not load is skipped\n%s\n%s\n' "$work/no-such-module.so" \
    "$(cat "$work/tokens/module")" >"$work/keystore/pkcs11-modules"
printf 'sql:%s\n%s\n' "$work/tokens/nss" "$work/tokens/nss-empty-pw" >"$work/keystore/nss-databases"
cat "$src"/tests/pages/lib/*.js "$src/tests/pages/token_keys.js" >"$work/token_keys.js"

# name | operation | chooser subject | key password (- : prompt cancels; A,B: first entry A,
# then B) | code | xmlsec1
rows=(
    "token signer|sign|Quorvex Signer|1234|1|yes"
    "token, several identities: the second|decrypt|Quorvex Recipient|1234|1|no"
    "token of another PIN|sign|Quorvex Second User|5678|1|yes"
    "NSS database with password|sign|Žiga Čuk|nsspass|1|yes"
    "NSS database without password|sign|Quorvex Request Signer|-|1|yes"
    "wrong PIN|sign|Quorvex Signer|0000|-73|no"
    "wrong PIN, then the right one|sign|Quorvex Signer|0000,1234|1|yes"
    "PIN prompt cancelled|sign|Quorvex Signer|-|-72|no"
    "wrong NSS password|sign|Žiga Čuk|1234|-73|no"
    "locked PIN|sign|Multi Value|1234|-75|no"
    "wrong PIN, decrypting|decrypt|Quorvex Recipient|0000|-73|no"
)

failed=0
for i in "${!rows[@]}"; do
    IFS='|' read -r name operation subject password code verify <<<"${rows[$i]}"
    password_env=(QUORVEX_KEY_PASSWORD="${password#*,}")
    [[ $password == *,* ]] && password_env+=(QUORVEX_KEY_PASSWORD_1="${password%%,*}")
    [[ $password == - ]] && password_env=()
    if ! out=$(env -u QUORVEX_KEY_PASSWORD -u QUORVEX_KEY_PASSWORD_1 "${password_env[@]}" \
        SOFTHSM2_CONF="$work/tokens/softhsm2.conf" QUORVEX_KEYSTORE="$work/keystore" \
        QUORVEX_SYSTEM_ROOTS=0 QUORVEX_CHOOSER="subject:$subject" \
        QUORVEX_DIALOG_LOG="$work/out/dialogs-$i.log" \
        "$host" --plugin "$plugin" "$work/token_keys.js" "$work/out" "$operation" "$code" \
        "signed-$i.xml" 2>&1); then
        echo "FAILED: $name"
        echo "$out" | sed 's/^/    /'
        failed=1
        continue
    fi
    if [[ $verify == yes ]]; then
        if ! out=$(xmlsec1 --verify "${trust[@]}" "$work/out/signed-$i.xml" 2>&1); then
            echo "NOT VERIFIED: $name"
            echo "$out" | sed 's/^/    /'
            failed=1
            continue
        fi
    fi
    echo "ok: $name"
done
# The chooser says where each identity lives: the token's label, the NSS database.
for place in "Token Quorvex Token A" "Token Quorvex Token B" "Firefox nss" "Firefox nss-empty-pw"; do
    grep -q "\"$place\"" "$work/out/dialogs-0.log" || { echo "chooser without: $place"; failed=1; }
done
exit $failed

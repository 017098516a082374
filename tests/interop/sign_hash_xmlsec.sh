#!/usr/bin/env bash
# Signing by hash end to end:
#   sign_hash_xmlsec.sh HOST PLUGIN PKI_DIR SOURCE_DIR WORK_DIR
# A "server" (hash_request_server.py) digests real documents and signs the requests as the
# request signer of the test authority; the page tests/pages/sign_hash.js signs them by
# hash through quorvex-host and checks every result code; xmlsec1 then verifies each
# detached signature against the same documents (relative references resolved in their
# folder), and refuses it once a document changed. Finally, without a trusted-requesters
# file every request is refused.
set -uo pipefail
host=$1 plugin=$2 pki=$3 src=$4 work=$5
source "$src/tests/interop/xmlsec_trust.sh"
rm -rf "$work"
mkdir -p "$work/out" "$work/docs" "$work/keystore"/{personal,other,root,crls}
cp "$pki/signer.pem" "$pki/big-key.pem" "$work/keystore/personal/" &&
    cp "$pki/intermediate.crt" "$work/keystore/other/" &&
    cp "$pki/root.crt" "$work/keystore/root/" &&
    cp "$pki/intermediate.crl" "$pki/root.crl" "$work/keystore/crls/" || exit 1

# The documents the server holds: XML, binary and text.
cp "$src/examples/invoice.xml" "$work/docs/a-invoice.xml" &&
    head -c 4096 /dev/urandom > "$work/docs/b-contract.pdf" &&
    printf 'Terms agreed on 13 December.\r\nSecond line.\n' > "$work/docs/c-notes.txt" || exit 1

issuer="CN=Quorvex Test Intermediate,O=Quorvex Test,C=SI"
{
    echo "# Request signers of the test deployment: subject DN <TAB> issuer DN"
    echo
    printf 'CN=Quorvex Request Signer,O=Quorvex Test,C=SI\t%s\n' "$issuer"
    printf 'C=SI, O=Quorvex Test, CN=Quorvex Second User\tCN=Some Other CA,O=Elsewhere,C=SI\r\n'
    printf 'CN=Quorvex Expired,O=Quorvex Test,C=SI\t%s\n' "$issuer"
    printf 'CN=Quorvex Revoked,O=Quorvex Test,C=SI\t%s\n' "$issuer"
    echo "a line without a tab is skipped"
} > "$work/keystore/trusted-requesters"

python3 "$src/tests/interop/hash_request_server.py" "$pki" "$work/docs" "$work/requests.json" ||
    exit 1

cat "$src"/tests/pages/lib/*.js "$src/tests/pages/sign_hash.js" > "$work/sign_hash.js"
run_page() {
    QUORVEX_KEYSTORE="$work/keystore" QUORVEX_SYSTEM_ROOTS=0 \
        QUORVEX_CHOOSER="subject:Quorvex Signer" QUORVEX_DIALOG_LOG="$work/dialogs.log" \
        "$host" --plugin "$plugin" --check-refs "$work/sign_hash.js" "$work" "$@"
}
run_page || exit 1

failed=0
count=0
verify_all() {  # expected outcome: 0 verified, 1 refused
    local expect=$1
    while IFS=$'\t' read -r file options; do
        [ -n "$file" ] || continue
        count=$((count + 1))
        xmlsec_trust "$pki" "$options"
        # shellcheck disable=SC2086
        out=$(cd "$work/docs" && xmlsec1 --verify "${trust[@]}" $options "$work/out/$file" 2>&1)
        status=$?
        if [ "$expect" = 0 ] && [ $status -eq 0 ]; then
            echo "verified: $file"
        elif [ "$expect" = 1 ] && [ $status -ne 0 ]; then
            echo "refused as it must be: $file"
        else
            echo "WRONG OUTCOME (expected $expect): $file ($options)"
            echo "$out" | sed 's/^/    /'
            failed=1
        fi
    done < "$work/out/verify.txt"
}
verify_all 0
[ "$count" -gt 0 ] || { echo "nothing was signed"; exit 1; }

# A changed document no longer matches its signed digest.
printf 'changed' >> "$work/docs/c-notes.txt"
verify_all 1

# The signer's key behind a password: cancelled, wrong every time, right. No password
# may reach the dialog log.
locked_store=$work/keystore-locked
cp -r "$work/keystore" "$locked_store" && rm "$locked_store"/personal/* &&
    cp "$pki/signer-locked.p12" "$locked_store/personal/" || exit 1
for answer in "cancelled|" "wrong|QUORVEX_KEY_PASSWORD=wrong-one" "right|QUORVEX_KEY_PASSWORD=test"; do
    IFS='|' read -r name environment <<< "$answer"
    # shellcheck disable=SC2086
    env -u QUORVEX_KEY_PASSWORD $environment QUORVEX_KEYSTORE="$locked_store" \
        QUORVEX_SYSTEM_ROOTS=0 QUORVEX_CHOOSER="subject:Quorvex Signer" \
        QUORVEX_DIALOG_LOG="$work/dialogs-locked.log" \
        "$host" --plugin "$plugin" --check-refs "$work/sign_hash.js" "$work" "locked-$name" ||
        failed=1
done
if grep -q -e wrong-one -e '"test"' "$work/dialogs-locked.log"; then
    echo "a key password reached the dialog log"
    failed=1
fi

rm "$work/keystore/trusted-requesters"
run_page untrusted || failed=1
exit $failed

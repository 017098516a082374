# Sourced by the scripts that run xmlsec1 over the test authority (tests/interop, bench).
# xmlsec_trust PKI_DIR [OPTIONS]: sets the array `trust` to xmlsec1's trust arguments for a
# run with OPTIONS: none with an HMAC key, which needs no certificate; else the test root as
# the only trust anchor and the intermediate as an untrusted helper.
xmlsec_trust() {
    if [[ "${2:-}" == *--hmackey* ]]; then
        trust=()
    else
        trust=(--trusted-pem "$1/root.crt" --untrusted-pem "$1/intermediate.crt")
    fi
}

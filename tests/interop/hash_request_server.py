#!/usr/bin/env python3
"""The server side of signing by hash, as a web application would run it.

    hash_request_server.py PKI_DIR DOCS_DIR OUT_JSON

Computes the SHA-1 digests of the documents in DOCS_DIR, writes signing requests (the
reference list, its RSA PKCS#1 v1.5 SHA-1 signature by a request signer of the test
authority, that signer's certificate) and writes them with the result code each must give
as JSON for tests/pages/sign_hash.js. Signing uses the openssl command.
"""
import base64
import hashlib
import json
import os
import subprocess
import sys

DETACHED = 0x1
CERT = 0x1000
NO_PREFIX = 0x10000
SHA256 = 0x80000
UUID = 0x40000000
SIGN_HASH = -0x80000000
TYPE = "urn:quorvex:test:document"


def digest(path):
    with open(path, "rb") as f:
        return base64.b64encode(hashlib.sha1(f.read()).digest()).decode()


def sign(pki, identity, data):
    signature = subprocess.run(
        ["openssl", "dgst", "-sha1", "-sign", os.path.join(pki, identity + ".key")],
        input=data.encode(), capture_output=True, check=True).stdout
    return base64.b64encode(signature).decode()


def certificate(pki, identity):
    with open(os.path.join(pki, identity + ".der"), "rb") as f:
        return base64.encodebytes(f.read()).decode()


def main():
    pki, docs, out = sys.argv[1:4]
    names = sorted(os.listdir(docs))
    digests = {name: digest(os.path.join(docs, name)) for name in names}
    first, second, third = names[:3]

    def item(name, type_=None):
        return name + "," + ("##" + type_ + "," if type_ else "") + digests[name]

    full = ";".join([item(first), item(second, TYPE), item(third)]) + ";"
    two = ";".join([item(first), item(third, TYPE)])
    cases = []

    def case(name, uri_id, code, identity="request-signer", signed=None, cert_of=None, **extra):
        prop = {
            "cURIId": uri_id,
            "cFileNames": sign(pki, identity, uri_id if signed is None else signed),
            "references": certificate(pki, cert_of or identity),
            "outputType": DETACHED | SIGN_HASH | CERT,
        }
        prop.update(extra.pop("prop", {}))
        cases.append(dict(name=name, prop=prop, code=code, **extra))

    # Signatures xmlsec1 must verify against the documents (references count the items).
    case("three documents, a Type, final ;", full, 1, output="full.xml", references=3)
    case("two documents, no final ;", two, 1, output="two.xml", references=2)
    case("SHA-256 bit still signs with SHA-1", two, 1, output="sha256.xml", references=2,
         prop={"outputType": DETACHED | SIGN_HASH | CERT | SHA256})
    case("no ds prefix, UUID Ids", full, 1, output="noprefix.xml", references=3,
         prop={"outputType": DETACHED | SIGN_HASH | CERT | NO_PREFIX | UUID})
    case("HMAC key", full, 1, output="hmac.xml", references=3, hmac=True,
         prop={"hmacPassword": "hash-secret", "outputType": DETACHED | SIGN_HASH})
    case("empty list", "", 1, references=0)
    case("digest of another length is signed as given", first + ",AAAA", 1, references=1)

    # -62: the request signature covers cURIId exactly as given.
    case("final ; added", two + ";", -62, signed=two)
    case("final ; removed", full[:-1], -62, signed=full)
    case("signed by another key", full, -62, identity="signer", cert_of="request-signer")
    bad = dict(prop={"cFileNames": "AAAA"})
    case("signature that is no signature", full, -62, **bad)
    # -63: malformed items, after the request check passed.
    for name, uri_id in [("item without comma", first),
                         ("empty URI", "," + digests[first]),
                         ("Type without digest", first + ",##" + TYPE),
                         ("digest that is no Base64", first + ",not Base64!"),
                         ("empty digest", first + ","),
                         ("empty item before more", item(first) + ";;" + item(third))]:
        case(name, uri_id, -63)
    # -66, -67, -68: who signed the request (see the trusted-requesters file of the test).
    case("request signer not trusted", full, -66, identity="signer")
    case("certificate text that is no certificate", full, -66,
         prop={"references": "bm90IGEgY2VydGlmaWNhdGU="})
    case("trusted subject, other issuer", full, -67, identity="user2")
    case("expired request signer", full, -68, identity="expired")
    case("revoked request signer", full, -68, identity="revoked")
    # -90: the page's signer cannot make the signature value (it exceeds 1024 characters).
    case("signer key too long for the value", full, -90, subject="Quorvex Big Key")
    # -72, -73: the signer's key needs a password (signer-locked.p12); each row runs in its
    # own process with the key password answer its "locked" names.
    case("locked key, prompt cancelled", full, -72, locked="cancelled")
    case("locked key, every password wrong", full, -73, locked="wrong")
    case("locked key, right password", full, 1, locked="right", references=3)

    with open(out, "w") as f:
        json.dump({"documents": names, "cases": cases}, f, indent=1)


if __name__ == "__main__":
    main()

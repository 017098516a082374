#!/usr/bin/env python3
"""plugin.verify over HMAC signatures made here, in forms no signer at hand writes:
    verify_crafted.py HOST PLUGIN SOURCE_DIR WORK_DIR
Writes HMAC signatures truncated to HMACOutputLength bits (several methods and lengths),
references to xml:id and changed DSA signatures with a 256-bit q, lists what verify must answer in cases.txt and runs
tests/interop/verify_xmlsec.js through quorvex-host. xmlsec1 checks the generator on the
documents it accepts itself."""
import base64
import hashlib
import hmac
import re
import subprocess
import sys
from pathlib import Path

host, plugin, src, work = sys.argv[1:5]
work = Path(work)
work.mkdir(parents=True, exist_ok=True)
DS = "http://www.w3.org/2000/09/xmldsig#"
MORE = "http://www.w3.org/2001/04/xmldsig-more#"
KEY = b"secret"
OBJECT = '<Object xmlns="%s" Id="obj">hello</Object>' % DS


def document(method, digest, length, value=None, key=KEY, target=None, transforms="",
             key_info=""):
    """An enveloping signature over the Object; `length` None writes no HMACOutputLength,
    a string writes it as given. `value` changes the signature value's bytes. With `target`
    (an element of no namespace with the Id "x1"), a signature beside it over it instead.
    `transforms` goes into the Reference, `key_info` after the SignatureValue, as they stand."""
    out = "" if length is None else "<HMACOutputLength>%s</HMACOutputLength>" % length
    signed = target or OBJECT
    ref = base64.b64encode(hashlib.sha1(signed.encode()).digest()).decode()
    signed_info = (
        '<SignedInfo xmlns="%s"><CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/'
        'REC-xml-c14n-20010315"></CanonicalizationMethod><SignatureMethod Algorithm="%s">%s'
        '</SignatureMethod><Reference URI="#%s">%s<DigestMethod Algorithm="%ssha1"></DigestMethod>'
        "<DigestValue>%s</DigestValue></Reference></SignedInfo>" %
        (DS, method, out, "x1" if target else "obj", transforms, DS, ref))
    mac = hmac.new(key, signed_info.encode(), digest).digest()
    bits = int(length) if length not in (None, "", "0") and length.isdigit() else len(mac) * 8
    mac = bytearray(mac[:(bits + 7) // 8])
    if bits % 8:
        mac[-1] &= (0xFF00 >> (bits % 8)) & 0xFF
    if value:
        value(mac)
    signature = ('<Signature xmlns="%s">%s<SignatureValue>%s</SignatureValue>%s%s</Signature>' %
                 (DS, signed_info.replace(' xmlns="%s"' % DS, "", 1),
                  base64.b64encode(bytes(mac)).decode(), key_info,
                  "" if target else OBJECT.replace(' xmlns="%s"' % DS, "", 1)))
    return "<root>%s%s</root>" % (target, signature) if target else signature


def flip(byte_index, mask):
    def change(mac):
        mac[byte_index] ^= mask
    return change


SHA1, SHA224, SHA256 = DS + "hmac-sha1", MORE + "hmac-sha224", MORE + "hmac-sha256"
PASSWORD = '{"hmacPassword":"secret"}'
UNSAFE = "HMACOutputLength (set to unsafe value|is unsafe)"
# name, method, hash, length, change of the value, code, status pattern, message pattern,
# whether xmlsec1 (which refuses fewer than 80 bits) must accept it too
cases = [
    ("sha1_full", SHA1, "sha1", None, None, 1, "^XX1X$", "^$", True),
    ("sha1_160", SHA1, "sha1", "160", None, 1, "^XX1X$", "^$", True),
    ("sha1_80", SHA1, "sha1", "80", None, 1, "^XX1X$", "^$", True),
    ("sha1_91", SHA1, "sha1", "91", None, 1, "^XX1X$", "^$", True),
    # Bits past the length do not count; a bit inside it does.
    ("sha1_91_trailing_bit", SHA1, "sha1", "91", flip(11, 0x01), 1, "^XX1X$", "^$", False),
    ("sha1_91_last_bit", SHA1, "sha1", "91", flip(11, 0x20), -12, "^XX0X$", "failed", False),
    ("sha1_80_changed", SHA1, "sha1", "80", flip(0, 0x80), -12, "^XX0X$", "failed", False),
    ("sha1_79", SHA1, "sha1", "79", None, -10, "^$", UNSAFE, False),
    ("sha1_40", SHA1, "sha1", "40", None, -10, "^$", UNSAFE, False),
    ("sha1_8", SHA1, "sha1", "8", None, -10, "^$", UNSAFE, False),
    ("sha1_0", SHA1, "sha1", "0", None, -10, "^$", UNSAFE, False),
    ("sha1_not_a_number", SHA1, "sha1", "eighty", None, -10, "^$", UNSAFE, False),
    ("sha1_168", SHA1, "sha1", "168", None, -10, "^$", UNSAFE, False),
    # At least half the hash: 128 bits for SHA-256, 112 for SHA-224.
    ("sha256_128", SHA256, "sha256", "128", None, 1, "^XX1X$", "^$", True),
    ("sha256_80", SHA256, "sha256", "80", None, -10, "^$", UNSAFE, False),
    ("sha224_full", SHA224, "sha224", None, None, 1, "^XX1X$", "^$", True),
    ("sha224_112", SHA224, "sha224", "112", None, 1, "^XX1X$", "^$", True),
    ("sha224_104", SHA224, "sha224", "104", None, -10, "^$", UNSAFE, False),
]
failed = False
(work / "hmac.key").write_bytes(KEY)
with open(work / "cases.txt", "w") as listing:
    for name, method, digest, length, value, code, status, message, xmlsec in cases:
        path = work / (name + ".xml")
        path.write_text(document(method, digest, length, value))
        listing.write("\t".join([path.name, PASSWORD, str(code), status, message]) + "\n")
        if xmlsec:
            check = subprocess.run(["xmlsec1", "--verify", "--hmackey", str(work / "hmac.key"),
                                    "--id-attr:Id", DS + ":Object", str(path)],
                                   capture_output=True, text=True)
            if check.returncode != 0:
                print("xmlsec1 does not accept %s:\n%s" % (name, check.stderr))
                failed = True
    # xml:id is an ID without any parameter; an attribute of another name is not.
    for name, attribute, code, status, message in [
            ("xml_id", "xml:id", 1, "^XX1X$", "^$"),
            ("other_id", "ref", -10, "^$", "not in DOM")]:
        path = work / (name + ".xml")
        path.write_text(document(SHA1, "sha1", None, target='<data %s="x1">hello</data>' % attribute))
        listing.write("\t".join([path.name, PASSWORD, str(code), status, message]) + "\n")
    # DSA with a 256-bit q (a public vector): valid as signed, not once changed or cut.
    dsa = Path(src, "..", "shared", "vectors", "aleksey-xmldsig-01",
               "enveloping-sha256-dsa3072-sha256.xml").read_text()
    for name, text, code, status, message in [
            ("dsa3072", dsa, 1, "^..1X$", "^$"),
            ("dsa3072_changed", dsa.replace("some text", "some test"), -12, "^..0X$", "failed"),
            ("dsa3072_cut", re.sub(r"(<SignatureValue>[^<]{40})[^<]*", r"\1", dsa), -12,
             "^..0X$", "failed")]:
        if text == dsa and name != "dsa3072":
            print("nothing changed in " + name)
            failed = True
        (work / (name + ".xml")).write_text(text)
        listing.write("\t".join([name + ".xml", "{}", str(code), status, message]) + "\n")
    # XSLT runs code the document brings: refused with a clear error, in a reference and in
    # a RetrievalMethod of KeyInfo (which the library follows while loading the signature).
    xslt = ('<Transforms><Transform Algorithm="http://www.w3.org/TR/1999/REC-xslt-19991116">'
            '<xsl:stylesheet xmlns:xsl="http://www.w3.org/1999/XSL/Transform" version="1.0">'
            '<xsl:template match="/">x</xsl:template></xsl:stylesheet></Transform></Transforms>')
    refused = "^The signature uses an XSLT transform. XSLT transforms are not run"
    (work / "xslt.xml").write_text(document(SHA1, "sha1", None, transforms=xslt))
    listing.write("\t".join(["xslt.xml", PASSWORD, "-92", "^$", refused]) + "\n")
    retrieval = '<KeyInfo><RetrievalMethod URI="#obj">%s</RetrievalMethod></KeyInfo>' % xslt
    (work / "xslt_keyinfo.xml").write_text(document(SHA1, "sha1", None, key_info=retrieval))
    listing.write("\t".join(["xslt_keyinfo.xml", PASSWORD, "-92", "^$", refused]) + "\n")
    # Another key gives another value.
    path = work / "sha1_80_other_key.xml"
    path.write_text(document(SHA1, "sha1", "80", key=b"guess"))
    listing.write("\t".join([path.name, PASSWORD, "-12", "^XX0X$", "failed"]) + "\n")

page = work / "verify_crafted.js"
page.write_text("".join(p.read_text() for p in sorted(Path(src, "tests/pages/lib").glob("*.js"))) +
                Path(src, "tests/interop/verify_xmlsec.js").read_text())
run = subprocess.run([host, "--plugin", plugin, str(page), str(work)],
                     env={"PATH": "/usr/bin:/bin", "QUORVEX_KEYSTORE": str(work / "keystore"),
                          "QUORVEX_SYSTEM_ROOTS": "0"})
sys.exit(1 if failed or run.returncode != 0 else 0)

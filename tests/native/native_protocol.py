#!/usr/bin/env python3
"""quorvex-native as the browser drives it: length-prefixed JSON on its standard input and
output. Malformed, oversized and truncated frames get error replies and never end the host
early; a real signature round trip goes through the module; a reply above the browser's
1 MB limit comes in parts; a timestamp comes from the test authority that
tools/tsa/with_tsa.py serves (QUORVEX_TEST_TSA) while this test runs.

usage: with_tsa.py --pki PKI_DIR --time 2011-03-04T10:20:30Z --
           native_protocol.py QUORVEX_NATIVE PKI_DIR SOURCE_DIR WORK_DIR
"""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys

native, pki, source, work = sys.argv[1:5]
MAX_OUTBOUND = 1024 * 1024
MAX_INBOUND = 64 * 1024 * 1024
failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        failures.append(what)


class Host:
    def __init__(self):
        self.process = subprocess.Popen([native, "chrome-extension://test/"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, env=environment)

    def send_raw(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send(self, payload):
        data = payload if isinstance(payload, bytes) else json.dumps(payload).encode()
        self.send_raw(struct.pack("=I", len(data)) + data)

    def frame(self):
        head = self.process.stdout.read(4)
        if len(head) < 4:
            return None
        (length,) = struct.unpack("=I", head)
        if length > MAX_OUTBOUND:
            check(False, "frame of %d bytes beyond the browser's limit" % length)
        return json.loads(self.process.stdout.read(length))

    def reply(self):
        first = self.frame()
        if first is None or "part" not in first:
            return first
        text, message, parts = first["part"], first, 1
        while message["more"]:
            message = self.frame()
            text += message["part"]
            parts += 1
        whole = json.loads(text)
        whole["_parts"] = parts
        return whole

    def ask(self, payload):
        self.send(payload)
        return self.reply()

    def close(self):
        self.process.stdin.close()
        status = self.process.wait(timeout=60)
        check(status == 0, "host ended with status 0 (got %s)" % status)


shutil.rmtree(work, ignore_errors=True)
keystore = os.path.join(work, "keystore")
for folder, name in (("personal", "signer.pem"), ("personal", "recipient.pem"), ("other", "intermediate.crt"), ("root", "root.crt")):
    os.makedirs(os.path.join(keystore, folder), exist_ok=True)
    shutil.copy(os.path.join(pki, name), os.path.join(keystore, folder))
environment = dict(os.environ, QUORVEX_KEYSTORE=keystore, QUORVEX_SYSTEM_ROOTS="0",
                   QUORVEX_CHOOSER="subject:Quorvex Signer", QUORVEX_CONSENT="deny",
                   QUORVEX_DIALOG_LOG=os.path.join(work, "dialogs.log"))
environment.pop("DISPLAY", None)
environment.pop("QUORVEX_ALLOW_ORIGINS", None)

# Each malformed request gets an error reply with its code; the host goes on serving.
host = Host()
deep = b"[" * 100000 + b"]" * 100000
bad = [
    ("not JSON", b"{sign", None, -94),
    ("invalid UTF-8", b'{"id":1,"op":"\xff"}', None, -94),
    ("an array", b"[1,2]", None, -94),
    ("no id", {"op": "version"}, None, -94),
    ("negative id", {"id": -1, "op": "version"}, None, -94),
    ("op not a string", {"id": 2, "op": 7}, None, -94),
    ("nested 100000 deep", deep, None, -94),
    ("operation before open", {"id": 3, "op": "sign", "prop": {}}, 3, -96),
    ("web origin missing", {"id": 4, "op": "open"}, 4, -94),
    ("file origin", {"id": 5, "op": "open", "origin": "file://"}, 5, -94),
    ("origin with a path", {"id": 6, "op": "open", "origin": "https://a.example/x"}, 6, -94),
    ("origin with a newline", {"id": 7, "op": "open", "origin": "https://a.example\n"}, 7, -94),
]
for what, payload, reply_id, code in bad:
    reply = host.ask(payload)
    check(reply is not None and reply.get("id") == reply_id and reply["error"]["code"] == code
          and reply["error"]["message"], "%s: error %d (%s)" % (what, code, reply))

# An oversized frame is read to its end and refused; the next frame is served.
host.send_raw(struct.pack("=I", MAX_INBOUND + 1) + b" " * (MAX_INBOUND + 1))
reply = host.reply()
check(reply["error"]["code"] == -95 and reply["id"] is None, "oversized frame: error -95")

opened = host.ask({"id": 10, "op": "open", "origin": "https://shop.example"})
check(opened.get("result", {}).get("version") == "1.2.27.0", "open: version (%s)" % opened)
again = host.ask({"id": 11, "op": "open", "origin": "https://shop.example"})
check(again["error"]["code"] == -94, "a second open is refused")

wrong = [
    ("unknown operation", {"op": "format"}),
    ("prop not an object", {"op": "sign", "prop": "x"}),
    ("unknown property", {"op": "sign", "prop": {"cFileName": "a"}}),
    ("text property as number", {"op": "sign", "prop": {"cFileNames": 7}}),
    ("outputType beyond int32", {"op": "sign", "prop": {"outputType": 2 ** 31}}),
    ("outputType as double", {"op": "sign", "prop": {"outputType": 1.5}}),
    ("timestamp property on sign", {"op": "sign", "prop": {"cTSAServer": "x"}}),
    ("certs without infoCount", {"op": "sign", "prop": {"certs": []}}),
    ("infoCount 3", {"op": "sign", "prop": {"certs": [{}, {}, {}], "infoCount": 3}}),
    ("cert entry with unknown field", {"op": "sign", "prop": {"certs": [{"x": ""}], "infoCount": 1}}),
    ("selectDefaultCert without filter", {"op": "selectDefaultCert", "mode": 1, "language": 0}),
]
for number, (what, request) in enumerate(wrong, start=20):
    reply = host.ask(dict(request, id=number))
    check(reply.get("id") == number and reply.get("error", {}).get("code") == -94,
          "%s: error -94 (%s)" % (what, reply))

# The message follows the parameter object's language (Slovenian).
reply = host.ask({"id": 40, "op": "sign", "prop": {"lang": 1, "cFileNames": 1}})
check(reply["error"]["message"].startswith("Zahteva"), "error text in Slovenian")

# A real signature: enveloped with SHA-256 over the invoice, verified again by the module.
invoice = os.path.join(source, "examples", "invoice.xml")
SIGN_OPTIONS = 0x2 | 0x1000 | 0x80000  # enveloped, certificate in KeyInfo, SHA-256
signed = host.ask({"id": 50, "op": "sign", "prop": {
    "cFileNames": invoice, "xmlNodePaths": "X;", "outputType": SIGN_OPTIONS, "lang": 0}})
result = signed.get("result", {})
check(result.get("error") == 1 and "SignatureValue>" in result.get("xml", ""),
      "sign: error 1 and a signature (%s)"
      % {k: v for k, v in result.items() if k != "xml"})
check(result.get("infoCount", 0) >= 1 and "Quorvex Signer" in result["certs"][0]["subject"],
      "sign: the signer's certificate entry")
verified = host.ask({"id": 51, "op": "verify", "prop": {"cFileNames": "XML:" + result.get("xml", "")}})
check(verified.get("result", {}).get("error") == 1, "verify: error 1 (%s)"
      % verified.get("result", {}).get("errorMessage"))

# Preselected certificate through the table, as setCertInfo leaves it.
chosen = host.ask({"id": 52, "op": "sign", "prop": {
    "cFileNames": invoice, "xmlNodePaths": "X;", "outputType": SIGN_OPTIONS, "infoCount": 1,
    "certs": [{"subject": result["certs"][0]["subject"], "certHashB64": result["certs"][0]["certHashB64"]}]}})
check(chosen.get("result", {}).get("error") == 1, "sign with a preselected certificate")

# A document of 3 MB signed enveloped: the reply comes in parts, each within the limit.
big = os.path.join(work, "big.xml")
with open(big, "w") as out:
    out.write("<doc>" + "<item>%s</item>" % ("x" * 1000) * 3000 + "</doc>")
large = host.ask({"id": 53, "op": "sign", "prop": {"cFileNames": big, "xmlNodePaths": "X;", "outputType": SIGN_OPTIONS}})
check(large.get("_parts", 1) > 1 and large["result"]["error"] == 1
      and len(large["result"]["xml"]) > 3000000, "a 3 MB reply arrives in parts")

# A binary file encrypted whole for the signer and decrypted again: its exact bytes come back
# as xmlBase64 (xml cannot carry them).
binary = os.path.join(work, "binary.bin")
original = bytes(range(256)) * 4
with open(binary, "wb") as out:
    out.write(original)
encrypted = host.ask({"id": 54, "op": "encrypt", "prop": {"cFileNames": binary, "outputType": 0x100}})
check(encrypted.get("result", {}).get("error") == 1, "encrypt a binary file (%s)"
      % encrypted.get("result", {}).get("errorMessage"))
with open(os.path.join(work, "binary.xml"), "w") as out:
    out.write(encrypted.get("result", {}).get("xml", ""))
decrypted = host.ask({"id": 55, "op": "decrypt", "prop": {"cFileNames": os.path.join(work, "binary.xml"),
                                                          "outputType": 0x2}})
exact = decrypted.get("result", {}).get("xmlBase64")
check(decrypted.get("result", {}).get("error") == 1 and exact is not None
      and base64.b64decode(exact) == original, "decrypted bytes exactly as xmlBase64")
check("xmlBase64" not in signed.get("result", {}) and
      isinstance(json.loads(signed["result"]["referenceURIs"]), list), "a text result: referenceURIs, no xmlBase64")

# A timestamp from the test authority (with_tsa.py runs this test) and its check.
stamped = host.ask({"id": 56, "op": "timestamp", "prop": {
    "cFileToTimestamp": "XML:<invoice/>", "cTSAServer": os.environ["QUORVEX_TEST_TSA"] + "/granted"}})
token = stamped.get("result", {})
check(token.get("error") == 1 and token["certs"][0]["subject"] == "Quorvex Test TSA"
      and token["timestamps"][0]["creationTime"] == "2011-03-04 10:20:30 UTC",
      "timestamp: token, TSA certificate and timestamp entry (%s)" % token.get("errorMessage"))
checked = host.ask({"id": 57, "op": "verifyTimestamp", "prop": {
    "cTSPFile": "XML:" + token.get("xml", ""), "cFileToTimestamp": "XML:<invoice/>"}})
check(checked.get("result", {}).get("error") == 1 and
      checked["result"]["timestamps"][0]["digest"] == token["timestamps"][0]["digest"],
      "verifyTimestamp: the token checks out (%s)" % checked.get("result", {}).get("errorMessage"))

# A frame cut short ends the connection with an error reply.
host.send_raw(struct.pack("=I", 100) + b'{"id":')
host.process.stdin.close()
reply = host.reply()
check(reply is not None and reply["error"]["code"] == -94, "truncated frame: error -94")
check(host.process.wait(timeout=60) == 0, "host ended with status 0 after a truncated frame")

# A connection that ends at once, and one that opens and leaves.
Host().close()
quiet = Host()
quiet.ask({"id": 1, "op": "open", "origin": "https://[::1]:8443"})
quiet.close()

sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""A test timestamp authority speaking the Entrust XML timestamp protocol over SOAP 1.1.

It reads a ts:TimeStampRequest inside tsa:service in a SOAP 1.1 body, and answers with a
ts:TimeStampResponse whose token (an enveloping XML-DSig signature holding ts:TimeStampInfo)
is signed by xmlsec1 with the TSA identity of the test certificate authority (scripts/pki).
Nothing of the plug-in is used to build or sign its answers.

The last segment of the URL path says how to answer, so each request of a test picks its
own case (http://127.0.0.1:PORT/granted, .../wrongNonce, ...); see ANSWERS.

Listeners (each on 127.0.0.1; port 0 picks a free one):
  --http PORT            plain HTTP
  --https PORT           HTTPS with a server certificate issued by the test intermediate
                         for 127.0.0.1 and localhost; demands a client certificate that
                         chains to the test root and records its subject
  --https-untrusted PORT HTTPS with a self-signed server certificate, the same otherwise
When all listen, one line of JSON with the chosen ports goes to standard output
({"http": P, "https": Q, "https_untrusted": R}), and the authority runs until it gets
SIGTERM or SIGINT. --log FILE appends one JSON line per request (path, SOAPAction,
Content-Type, client certificate subject, nonce, digest).
"""

import argparse
import base64
import http.server
import json
import os
import shutil
import signal
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

SOAP_NS = "http://schemas.xmlsoap.org/soap/envelope/"
TS_NS = "http://www.entrust.com/schemas/timestamp-protocol-20020207"
TSA_URN = "urn:Entrust-TSA"
DS_NS = "http://www.w3.org/2000/09/xmldsig#"
SHA1 = DS_NS + "sha1"
SHA256 = "http://www.w3.org/2001/04/xmlenc#sha256"
EXC_C14N = "http://www.w3.org/2001/10/xml-exc-c14n#"
POLICY = "1.3.6.1.4.1.99999.1.1"

# Answer name -> what the authority does.
ANSWERS = {
    "granted": "status granted, signed token with the request's digest and nonce",
    "grantedWithModifications": "the same with status grantedWithModifications",
    "rejection": "status rejection (failureInfo badRequest) and no signature",
    "rejectionSigned": "status rejection, yet a signed token",
    "wrongNonce": "granted, but the token states another nonce",
    "otherDigest": "granted, the token's digest method is SHA-256 (digest value as sent)",
    "noTimeStampInfo": "granted; the token's Object holds no ts:TimeStampInfo (the response "
                       "carries one outside the token)",
    "soapFault": "HTTP 500 with a SOAP 1.1 Fault",
    "http500": "HTTP 500 with an HTML page",
    "notXml": "HTTP 200 with a text that is not XML",
    "closeMidReply": "announces the whole granted answer, sends half of it and closes",
    "noReply": "reads the request and never answers (until the authority stops)",
}


class Authority:
    def __init__(self, pki, workdir, creation_time, log):
        self.pki = pki
        self.workdir = workdir
        self.creation_time = creation_time
        self.log_path = log
        self.serial = 1000
        self.lock = threading.Lock()
        self.stopping = threading.Event()

    def next_serial(self):
        with self.lock:
            self.serial += 1
            return self.serial

    def log(self, entry):
        if not self.log_path:
            return
        with self.lock, open(self.log_path, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")

    def now(self):
        if self.creation_time:
            return self.creation_time
        return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())

    # --- the token --------------------------------------------------------------------

    def time_stamp_info(self, algorithm, digest, nonce):
        nonce_xml = "<ts:Nonce>%s</ts:Nonce>" % escape(nonce) if nonce else ""
        return (
            '<ts:TimeStampInfo xmlns:ts="%s" xmlns:ds="%s">'
            '<ts:Policy id="%s"/>'
            '<ts:Digest><ds:DigestMethod Algorithm="%s"/>'
            "<ds:DigestValue>%s</ds:DigestValue></ts:Digest>"
            "<ts:SerialNumber>%d</ts:SerialNumber>"
            "<ts:CreationTime>%s</ts:CreationTime>"
            '<ts:Accuracy seconds="1" milliseconds="0" microseconds="0"/>'
            "<ts:Ordering>false</ts:Ordering>%s</ts:TimeStampInfo>"
            % (TS_NS, DS_NS, POLICY, escape(algorithm), escape(digest),
               self.next_serial(), self.now(), nonce_xml))

    def sign(self, object_content):
        """An enveloping signature over the Object "TimeStampInfo", made by xmlsec1."""
        template = (
            '<ds:Signature xmlns:ds="%s" Id="TimeStampToken">'
            "<ds:SignedInfo>"
            '<ds:CanonicalizationMethod Algorithm="%s"/>'
            '<ds:SignatureMethod Algorithm="%srsa-sha1"/>'
            '<ds:Reference URI="#TimeStampInfo">'
            '<ds:Transforms><ds:Transform Algorithm="%s"/></ds:Transforms>'
            '<ds:DigestMethod Algorithm="%s"/><ds:DigestValue></ds:DigestValue>'
            "</ds:Reference></ds:SignedInfo>"
            "<ds:SignatureValue></ds:SignatureValue>"
            "<ds:KeyInfo><ds:X509Data><ds:X509Certificate></ds:X509Certificate>"
            "</ds:X509Data></ds:KeyInfo>"
            '<ds:Object Id="TimeStampInfo">%s</ds:Object>'
            "</ds:Signature>"
            % (DS_NS, EXC_C14N, DS_NS, EXC_C14N, SHA1, object_content))
        with tempfile.TemporaryDirectory(dir=self.workdir) as tmp:
            source = os.path.join(tmp, "template.xml")
            signed = os.path.join(tmp, "signed.xml")
            with open(source, "w", encoding="utf-8") as out:
                out.write(template)
            key = os.path.join(self.pki, "tsa.key")
            cert = os.path.join(self.pki, "tsa.crt")
            subprocess.run(
                ["xmlsec1", "--sign", "--privkey-pem", key + "," + cert,
                 "--id-attr:Id", DS_NS + ":Object", "--output", signed, source],
                check=True, capture_output=True)
            with open(signed, encoding="utf-8") as signed_file:
                text = signed_file.read()
        # Drop the XML declaration: the token goes inside the SOAP body.
        if text.startswith("<?xml"):
            text = text[text.index("?>") + 2:].lstrip()
        return text

    # --- answers ----------------------------------------------------------------------

    def response(self, status, token, extra=""):
        status_xml = '<ts:StatusInfo status="%s"' % status
        if status == "rejection":
            status_xml += ' failureInfo="badRequest"><ts:StatusText>request refused' \
                          '</ts:StatusText></ts:StatusInfo>'
        else:
            status_xml += "/>"
        return envelope('<ts:TimeStampResponse xmlns:ts="%s">%s%s%s</ts:TimeStampResponse>'
                        % (TS_NS, status_xml, token, extra))

    def answer(self, name, request):
        """(HTTP status, content type, body bytes) for a granting or refusing answer."""
        algorithm, digest, nonce = request
        info = lambda alg=algorithm, n=nonce: self.time_stamp_info(alg, digest, n)
        if name in ("granted", "grantedWithModifications", "closeMidReply"):
            status = "grantedWithModifications" if name == "grantedWithModifications" else "granted"
            body = self.response(status, self.sign(info()))
        elif name == "rejection":
            body = self.response("rejection", "")
        elif name == "rejectionSigned":
            body = self.response("rejection", self.sign(info()))
        elif name == "wrongNonce":
            body = self.response("granted", self.sign(info(n=(nonce or "0") + "1")))
        elif name == "otherDigest":
            body = self.response("granted", self.sign(info(alg=SHA256)))
        elif name == "noTimeStampInfo":
            token = self.sign('<Note xmlns="urn:quorvex:test">no timestamp here</Note>')
            body = self.response("granted", token, info())
        elif name == "soapFault":
            fault = ("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                     "<faultstring>Timestamp service unavailable</faultstring>"
                     "</SOAP-ENV:Fault>")
            return 500, "text/xml; charset=utf-8", envelope(fault).encode()
        elif name == "http500":
            return 500, "text/html", b"<html><body>Internal Server Error</body></html>"
        elif name == "notXml":
            return 200, "text/plain", b"this is not XML at all"
        else:
            return 404, "text/plain", ("unknown answer %r; known: %s\n"
                                       % (name, ", ".join(ANSWERS))).encode()
        return 200, "text/xml; charset=utf-8", body.encode("utf-8")


def envelope(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<SOAP-ENV:Envelope xmlns:SOAP-ENV="%s"><SOAP-ENV:Body>%s</SOAP-ENV:Body>'
            "</SOAP-ENV:Envelope>" % (SOAP_NS, body))


def read_request(data):
    """(digest algorithm, Base64 digest, nonce) of a SOAP request; raises ValueError."""
    try:
        root = ET.fromstring(data)
    except ET.ParseError as error:
        raise ValueError("request is not XML: %s" % error)
    if root.tag != "{%s}Envelope" % SOAP_NS:
        raise ValueError("not a SOAP 1.1 envelope: %s" % root.tag)
    request = root.find("{%s}Body/{%s}service/{%s}TimeStampRequest" % (SOAP_NS, TSA_URN, TS_NS))
    if request is None:
        raise ValueError("no tsa:service/ts:TimeStampRequest in the SOAP body")
    method = request.find("{%s}Digest/{%s}DigestMethod" % (TS_NS, DS_NS))
    value = request.find("{%s}Digest/{%s}DigestValue" % (TS_NS, DS_NS))
    if method is None or value is None or not (value.text or "").strip():
        raise ValueError("ts:Digest without DigestMethod or DigestValue")
    digest = value.text.strip()
    if len(base64.b64decode(digest)) != 20:
        raise ValueError("digest is not 20 bytes")
    nonce = request.find("{%s}Nonce" % TS_NS)
    return method.get("Algorithm", ""), digest, (nonce.text or "").strip() if nonce is not None else ""


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    authority = None  # set per server class

    def log_message(self, fmt, *args):  # quiet: the request log says what happened
        pass

    def client_subject(self):
        getpeercert = getattr(self.connection, "getpeercert", None)
        cert = getpeercert() if getpeercert else None
        if not cert:
            return ""
        return ",".join("%s=%s" % pair for rdn in cert.get("subject", ()) for pair in rdn)

    def send(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        authority = self.authority
        name = self.path.rstrip("/").rsplit("/", 1)[-1]
        length = int(self.headers.get("Content-Length", "0") or 0)
        data = self.rfile.read(length)
        entry = {"path": self.path, "soapAction": self.headers.get("SOAPAction"),
                 "contentType": self.headers.get("Content-Type"),
                 "clientSubject": self.client_subject()}
        try:
            request = read_request(data)
        except ValueError as error:
            entry["error"] = str(error)
            authority.log(entry)
            self.send(400, "text/plain", str(error).encode())
            return
        entry.update({"digestMethod": request[0], "digest": request[1], "nonce": request[2]})
        authority.log(entry)
        if name == "noReply":
            while not authority.stopping.wait(0.1):
                pass
            return
        status, content_type, body = authority.answer(name, request)
        if name == "closeMidReply":
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.send(status, content_type, body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def server_certificates(pki, workdir):
    """(issued chain file, key, self-signed file, key) for the TLS listeners."""
    key = os.path.join(workdir, "server.key")
    openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key)
    ext = os.path.join(workdir, "server.ext")
    with open(ext, "w") as out:
        out.write("basicConstraints=CA:false\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n")
    csr = os.path.join(workdir, "server.csr")
    openssl("req", "-new", "-key", key, "-subj", "/C=SI/O=Quorvex Test/CN=127.0.0.1", "-out", csr)
    crt = os.path.join(workdir, "server.crt")
    openssl("x509", "-req", "-in", csr, "-CA", os.path.join(pki, "intermediate.crt"),
            "-CAkey", os.path.join(pki, "intermediate.key"), "-set_serial", "4242",
            "-days", "30", "-extfile", ext, "-out", crt)
    chain = os.path.join(workdir, "server-chain.pem")
    with open(chain, "w") as out:
        for part in (crt, os.path.join(pki, "intermediate.crt")):
            with open(part) as source:
                out.write(source.read())
    self_signed = os.path.join(workdir, "self-signed.crt")
    openssl("req", "-new", "-x509", "-key", key, "-subj", "/C=SI/O=Elsewhere/CN=127.0.0.1",
            "-days", "30", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
            "-out", self_signed)
    return chain, self_signed, key


def listen(authority, port, tls=None):
    handler = type("BoundHandler", (Handler,), {"authority": authority})
    server = Server(("127.0.0.1", port), handler)
    if tls:
        server.socket = tls.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def tls_context(pki, chain, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(chain, key)
    context.verify_mode = ssl.CERT_REQUIRED
    context.load_verify_locations(os.path.join(pki, "ca-chain.pem"))
    return context


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pki", required=True, help="folder made by scripts/pki")
    parser.add_argument("--http", type=int, help="port of the HTTP listener (0: free)")
    parser.add_argument("--https", type=int, help="port of the HTTPS listener (0: free)")
    parser.add_argument("--https-untrusted", type=int,
                        help="port of the HTTPS listener with a self-signed certificate")
    parser.add_argument("--time", help="creation time of every token (XML dateTime); "
                                       "default: the current time")
    parser.add_argument("--log", help="file that gets one JSON line per request")
    args = parser.parse_args()

    workdir = tempfile.mkdtemp(prefix="quorvex-tsa-")
    authority = Authority(os.path.abspath(args.pki), workdir, args.time, args.log)
    servers = {}
    if args.http is not None:
        servers["http"] = listen(authority, args.http)
    if args.https is not None or args.https_untrusted is not None:
        chain, self_signed, key = server_certificates(authority.pki, workdir)
        if args.https is not None:
            servers["https"] = listen(authority, args.https, tls_context(authority.pki, chain, key))
        if args.https_untrusted is not None:
            servers["https_untrusted"] = listen(authority, args.https_untrusted,
                                                tls_context(authority.pki, self_signed, key))
    print(json.dumps({name: server.server_address[1] for name, server in servers.items()}),
          flush=True)

    stop = threading.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stop.set())
    while not stop.wait(0.5):
        pass
    authority.stopping.set()
    for server in servers.values():
        server.shutdown()
        server.server_close()
    shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

// A CRL the signature's KeyInfo carries is a revocation source for plugin.verify with the
// revocation option, when the signer's issuer (in the key store) issued it. Key store of the
// test authority without cached CRLs; the CRLs as PEM in keystore/crlsource (args[0] is the
// work folder).
var dir = args[0];
var CERT = 0x1000, ENVELOPING = 0x4, CHECK_CRL = 0x8;

function sign(subject) {
    var prop = plugin.createPropObject();
    prop.cFileNames = "BASE64:text/plain:SGVsbG8gd29ybGQ=";
    prop.cURIId = "o1";
    prop.outputType = ENVELOPING | CERT;
    var wanted = plugin.createCertInfoObject();
    wanted.subject = subject;
    prop.setCertInfo(0, wanted);
    var r = plugin.sign(prop);
    if (r.error !== 1) throw new Error("signing failed: " + r.error + " " + r.errorMessage);
    return r.xml;
}
function crl(name) {
    return readFile(dir + "/keystore/crlsource/" + name + ".crl.pem").replace(/-----[^-]*-----/g, "")
        .replace(/\s/g, "");
}
// The signature with the CRL put beside the certificate (KeyInfo is not signed).
function withCrl(xml, text) {
    return xml.replace("</ds:X509Data>", "<ds:X509CRL>" + text + "</ds:X509CRL></ds:X509Data>");
}
function status(xml, outputType) {
    var prop = plugin.createPropObject();
    prop.cFileNames = "XML:" + xml;
    prop.outputType = outputType;
    var r = plugin.verify(prop);
    expectEqual(r.error, 1, "verify code (" + r.errorMessage + ")");
    return r.infoCount ? r.getCertInfo(0).status : "";
}

var revoked = sign("Quorvex Revoked"), signer = sign("Quorvex Signer");
expectEqual(withCrl(revoked, "x") !== revoked, true, "the CRL goes into X509Data");
// Without the revocation option the CRL is not looked at (nothing is cached either).
expectEqual(status(withCrl(revoked, crl("intermediate")), 0), "111X", "revoked, no option");
// A CRL under the issuer's name but signed by another key lists the signer: it must not
// count (the status comes from elsewhere: a download, or none).
expectEqual(status(withCrl(signer, crl("intermediate-forged")), CHECK_CRL).charAt(3) !== "0", true,
            "forged CRL in KeyInfo");
// The issuer's own CRL decides.
expectEqual(status(withCrl(revoked, crl("intermediate")), CHECK_CRL).charAt(3), "0",
            "revoked, CRL in KeyInfo");
expectEqual(status(withCrl(signer, crl("intermediate")), CHECK_CRL), "1111",
            "not revoked, CRL in KeyInfo");
reportFailures();

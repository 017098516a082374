// Verifying with revocation checking against the CRL servers of tests/crl: documents signed
// without the check by a good, a revoked and an unchecked signer, then verified with it. The
// first verification that finds the authority's CRL caches it.
var dir = args[0];
var CHECK_CRL = 0x8, CERT = 0x1000;

var sha1 = {};
readFile(dir + "/keystore.txt").split("\n").forEach(function (line) {
    var parts = line.split(" ");
    if (parts.length === 2 && parts[1])
        sha1[parts[0].replace(/^.*\//, "").replace(/\.[^.]*$/, "")] = parts[1];
});

function signedBy(signer) {
    var preselected = plugin.createCertInfoObject();
    preselected.certHash = sha1[signer].match(/../g).join(" ");
    var prop = plugin.createPropObject();
    prop.cFileNames = "XML:<invoice><item>" + signer + "</item></invoice>";
    prop.xmlNodePaths = "X;";
    prop.outputType = 0x2 | CERT;
    prop.setCertInfo(0, preselected);
    var result = plugin.sign(prop);
    expectEqual(result.error, 1, signer + " signs without the check (" + result.errorMessage + ")");
    return result.xml;
}

var documents = {};
["html-only", "https-revoked", "http-good"].forEach(function (s) { documents[s] = signedBy(s); });

// signer, options, status of the signer entry
var cases = [
    ["html-only", CHECK_CRL, "111X"],
    ["https-revoked", 0, "111X"],
    ["https-revoked", CHECK_CRL, "1110"],
    ["http-good", CHECK_CRL, "1111"],
];
cases.forEach(function (c) {
    var what = c[0] + " with options " + c[1];
    var prop = plugin.createPropObject();
    prop.cFileNames = "XML:" + documents[c[0]];
    prop.outputType = c[1];
    var result = plugin.verify(prop);
    expectEqual(result.error, 1, what + ": code (" + result.errorMessage + ")");
    expectEqual(result.infoCount, 1, what + ": entries");
    expectEqual(result.infoCount >= 1 && result.getCertInfo(0).status, c[2], what + ": status");
    result = null;
});
reportFailures();

// Signing with a key store that has no trust anchor: the chain check stops the signature
// unless waived, and without a reachable CRL the revocation status stays unknown.
var xml = "XML:<invoice><item>1</item></invoice>";
var ENVELOPED = 0x2, CHECK_CRL = 0x8, IGNORE_CHAIN = 0x40;
// options, expected code, expected status
var cases = [
    [ENVELOPED, -22, "10XX"],
    [ENVELOPED | IGNORE_CHAIN, 1, "1XXX"],
    [ENVELOPED | IGNORE_CHAIN | CHECK_CRL, -31, null],
];
cases.forEach(function (c) {
    var prop = plugin.createPropObject();
    prop.cFileNames = xml;
    prop.xmlNodePaths = "X;";
    prop.outputType = c[0];
    var result = plugin.sign(prop);
    var what = "options " + c[0];
    expectEqual(result.error, c[1], what + " code (" + result.errorMessage + ")");
    expectEqual(result.xml === "", c[1] !== 1, what + " XML only on success");
    expectEqual(result.infoCount, 1, what + " certificate entry");
    if (c[2] !== null) expectEqual(result.getCertInfo(0).status, c[2], what + " status");
});
reportFailures();

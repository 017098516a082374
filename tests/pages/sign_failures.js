// Every way plugin.sign refuses: the result code and that no XML comes back (the chain
// and revocation failures of an untrusted key store are in sign_untrusted.js). Runs with
// a key store of the test authority and QUORVEX_CHOOSER=subject:Quorvex Signer; the third column
// preselects another identity of that store by its subject (the chooser never offers an
// expired one, so time validity fails with the not yet valid identity).
var dir = args[0];
writeFile(dir + "/doc.xml", "<invoice><item>1</item></invoice>");
writeFile(dir + "/b.xml", "<b/>");
var DETACHED = 0x1, ENVELOPED = 0x2, ENVELOPING = 0x4, CHECK_CRL = 0x8;
var IGNORE_TIME = 0x20, IGNORE_CHAIN = 0x40, TEMPLATE = 0x400000, BY_ID = 0x800000;
var URI_FROM_REFS = 0x8000000, SIGN_HASH = -0x80000000;
var xml = "XML:<invoice><item>1</item></invoice>";
var COVERS_NOTHING = /would cover nothing/;
function repeat(text, times) { return new Array(times + 1).join(text); }

// name, parameters, preselected subject (or null), expected code, message pattern
var cases = [
    ["no mode bit", {cFileNames: xml, outputType: 0}, null, -46, /./],
    ["two mode bits", {cFileNames: xml, outputType: DETACHED | ENVELOPED}, null, -46, /./],
    ["three mode bits", {cFileNames: xml, outputType: DETACHED | ENVELOPED | ENVELOPING}, null, -46, /./],
    ["sign by hash, no trusted request signers", {cFileNames: xml, cURIId: "a", outputType: DETACHED | SIGN_HASH}, null, -66, /not trusted/],
    ["sign by hash, enveloped", {cFileNames: xml, outputType: ENVELOPED | SIGN_HASH}, null, -46, /DETACHED/],
    ["sign by hash, template", {cFileNames: xml, outputType: TEMPLATE | SIGN_HASH}, null, -46, /DETACHED/],
    ["eSlog with HMAC", {cFileNames: xml, xmlNodePaths: "X;", hmacPassword: "s", signatureType: "XADES_ESLOG", outputType: ENVELOPED}, null, -46, /HMAC/],
    ["no certificate passes the issuer filter", {cFileNames: xml, CAs: "Nobody", outputType: ENVELOPED}, null, -3, /./],
    ["not yet valid", {cFileNames: xml, outputType: ENVELOPED}, "Quorvex Not Yet Valid", -16, /./],
    // The trust service fails the chain of a revoked certificate too; chain comes first.
    ["revoked", {cFileNames: xml, outputType: ENVELOPED | CHECK_CRL}, "Quorvex Revoked", -22, /./],
    ["revoked, chain waived", {cFileNames: xml, outputType: ENVELOPED | CHECK_CRL | IGNORE_CHAIN}, "Quorvex Revoked", -30, /./],
    ["DSA key", {cFileNames: xml, outputType: ENVELOPED}, "Quorvex DSA Signer", 0, /^$/],
    ["detached node path fails", {cFileNames: dir + "/doc.xml", xmlNodePaths: "5;X;", outputType: DETACHED}, null, -45, /./],
    ["detached node path over two files", {cFileNames: dir + "/doc.xml;" + dir + "/b.xml", xmlNodePaths: "0;X;", outputType: DETACHED}, null, -45, /./],
    ["sign by Id without Ids", {cFileNames: xml, xmlNodePaths: "X;", outputType: DETACHED | BY_ID}, null, -60, /list of IDs/],
    ["URI from references without references", {cFileNames: dir + "/doc.xml", outputType: DETACHED | URI_FROM_REFS}, null, -61, /references property is empty/],
    ["template without signature", {cFileNames: xml, outputType: TEMPLATE}, null, -9, /./],
    ["template XPath selects nothing", {cFileNames: xml, cSigId: "//nothing", outputType: TEMPLATE}, null, -9, /./],
    ["template XPath malformed", {cFileNames: xml, cSigId: "//[", outputType: TEMPLATE}, null, -9, /./],
    ["template XPath with an unbound prefix", {cFileNames: xml, cSigId: "//ds:Signature", outputType: TEMPLATE}, null, -9, /./],
    // Xalan parses by recursion: these overflowed the stack.
    ["template XPath nested 30000 deep", {cFileNames: xml, cSigId: repeat("(", 30000) + "//item" + repeat(")", 30000), outputType: TEMPLATE}, null, -9, /too long or too deeply nested/],
    ["template XPath of nested predicates", {cFileNames: xml, cSigId: "//item" + repeat("[1", 100) + repeat("]", 100), outputType: TEMPLATE}, null, -9, /too long or too deeply nested/],
    ["template XPath of 20000 terms", {cFileNames: xml, cSigId: "1" + repeat("+1", 20000), outputType: TEMPLATE}, null, -9, /too long or too deeply nested/],
    ["Id attribute name that is no XML name", {cFileNames: xml, xmlNodePaths: "0;X;", IdAttributeName: "bad name", outputType: DETACHED}, null, -8, /^DOMException error code: 5\nMessage: /],
    ["sign by Id of a missing element", {cFileNames: xml, xmlNodePaths: "X;", cURIId: "missing;", outputType: DETACHED | BY_ID}, null, -10, /./],
    ["template that is no signature", {cFileNames: 'XML:<doc><Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><Other/></Signature></doc>', outputType: TEMPLATE}, null, -6, /./],
    ["malformed XML", {cFileNames: "XML:<invoice>", xmlNodePaths: "X;", outputType: ENVELOPED}, null, -7, /./],
    ["lower-case xml: prefix", {cFileNames: "xml:<a/>", xmlNodePaths: "X;", outputType: ENVELOPED}, null, -7, /./],
    // A signature over nothing is no signature.
    ["enveloped node path that selects nothing", {cFileNames: xml, xmlNodePaths: "5;X;", outputType: ENVELOPED}, null, -45, COVERS_NOTHING],
    ["enveloped without node path", {cFileNames: xml, outputType: ENVELOPED}, null, -45, COVERS_NOTHING],
    ["enveloping inline XML without node path", {cFileNames: xml, outputType: ENVELOPING}, null, -45, COVERS_NOTHING],
    ["sign by Id of inline XML without node path", {cFileNames: xml, cURIId: "a", outputType: DETACHED | BY_ID}, null, -45, COVERS_NOTHING],
    ["enveloping BASE64: without data", {cFileNames: "BASE64:", outputType: ENVELOPING}, null, -45, COVERS_NOTHING],
    // A folder is no regular file: it is refused, not signed as an empty Object.
    ["enveloping a folder", {cFileNames: dir, outputType: ENVELOPING}, null, -7, /cannot be opened/],
    ["enveloping input missing", {cFileNames: dir + "/missing.pdf", outputType: ENVELOPING}, null, -7, /missing\.pdf/],
];

// Arguments that are no parameter object are refused by the call itself.
expectThrows(function () { plugin.sign(); }, "sign without argument");
expectThrows(function () { plugin.sign("XML:<a/>"); }, "sign with a text");
expectThrows(function () { plugin.sign(plugin.createTSPropObject()); }, "sign with a timestamp object");
expectThrows(function () { plugin.sign(plugin.createPropObject(), 1); }, "sign with two arguments");

cases.forEach(function (c) {
    var name = c[0], prop = plugin.createPropObject();
    for (var key in c[1]) prop[key] = c[1][key];
    if (c[2] !== null) {
        var wanted = plugin.createCertInfoObject();
        wanted.subject = c[2];
        prop.setCertInfo(0, wanted);
    }
    var result = plugin.sign(prop);
    expectEqual(result.error, c[3], name + " code (" + result.errorMessage + ")");
    expectEqual(c[4].test(result.errorMessage), true, name + " message: " + result.errorMessage);
    expectEqual(result.xml, "", name + " returns no XML");
});

// The checks the option word waives let the same identities sign; the waived position of
// the status reads 'X'. (The trust service also fails the chain of a certificate outside
// its validity period, so that one needs both waivers.)
[["Quorvex Not Yet Valid", IGNORE_TIME | IGNORE_CHAIN, 0]].forEach(function (w) {
    var prop = plugin.createPropObject();
    prop.cFileNames = xml;
    prop.xmlNodePaths = "X;";
    prop.outputType = ENVELOPED | w[1];
    var wanted = plugin.createCertInfoObject();
    wanted.subject = w[0];
    prop.setCertInfo(0, wanted);
    var result = plugin.sign(prop);
    expectEqual(result.error, 1, w[0] + " waived: code (" + result.errorMessage + ")");
    expectEqual(result.getCertInfo(0).subject, w[0], w[0] + " waived: signer");
    expectEqual(result.getCertInfo(0).status.charAt(w[2]), "X", w[0] + " waived: status");
});
reportFailures();

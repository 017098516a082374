// Signing with revocation checking while the CRL download's progress window is a real window
// the test's person answers (tests/gtk/xvfb_session.py): the signer GTK_SIGNER of the CRL
// test authority, preselected by its SHA-1 hash, must give the code GTK_CODE and the status
// GTK_STATUS, after one progress window with the outcome GTK_OUTCOME.
var dir = args[0];
var CHECK_CRL = 0x8;
var signer = env("GTK_SIGNER");

var hash = "";
readFile(dir + "/keystore.txt").split("\n").forEach(function (line) {
    var parts = line.split(" ");
    if (parts[0] === "personal/" + signer + ".pem") hash = parts[1];
});
var preselected = plugin.createCertInfoObject();
preselected.certHash = hash.match(/../g).join(" ");
var prop = plugin.createPropObject();
prop.cFileNames = "XML:<invoice><item>1</item></invoice>";
prop.xmlNodePaths = "X;";
prop.outputType = 0x2 | CHECK_CRL;
prop.lang = Number(env("GTK_LANGUAGE") || "0");
prop.setCertInfo(0, preselected);
var result = plugin.sign(prop);

expectEqual(result.error, Number(env("GTK_CODE")), "code (" + result.errorMessage + ")");
expectEqual(result.infoCount >= 1 && result.getCertInfo(0).status, env("GTK_STATUS"), "status");
var windows = readFile(dir + "/dialogs.log").split("\n").filter(function (l) {
    return l.indexOf('"CRLProgressDialog"') >= 0;
}).map(function (l) { return JSON.parse(l); });
expectEqual(windows.length, 1, "progress windows");
expectEqual(windows.length && windows[0].outcome, env("GTK_OUTCOME"), "outcome");
expectEqual(windows.length && windows[0].language, prop.lang, "language");
result = null;
reportFailures();

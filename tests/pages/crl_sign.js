// Signing with revocation checking against the CRL servers of tests/crl: the signer is
// preselected by its SHA-1 hash; the progress window cancels a download after two seconds
// (QUORVEX_PROGRESS=cancel:2000), which only the location that never ends reaches. The order
// matters: the first CRL of the authority that is found is cached and decides the rest.
var dir = args[0];
var CHECK_CRL = 0x8;

var sha1 = {};
readFile(dir + "/keystore.txt").split("\n").forEach(function (line) {
    var parts = line.split(" ");
    if (parts.length === 2 && parts[1])
        sha1[parts[0].replace(/^.*\//, "").replace(/\.[^.]*$/, "")] = parts[1];
});

function progressWindows() {
    var text = "";
    try { text = readFile(dir + "/dialogs.log"); } catch (e) {}
    return text.split("\n").filter(function (l) { return l.indexOf('"CRLProgressDialog"') >= 0; })
        .map(function (l) { return JSON.parse(l).outcome; });
}

function sign(signer, options) {
    var preselected = plugin.createCertInfoObject();
    preselected.certHash = sha1[signer].match(/../g).join(" ");
    var prop = plugin.createPropObject();
    prop.cFileNames = "XML:<invoice><item>1</item></invoice>";
    prop.xmlNodePaths = "X;";
    prop.outputType = 0x2 | options;
    prop.setCertInfo(0, preselected);
    return plugin.sign(prop);
}

// signer, options, code, status, outcome of the progress window (null: none shown)
var cases = [
    ["http-good", 0, 1, "11XX", null],
    ["html-only", CHECK_CRL, -31, "11XX", "finished"],
    ["slow-only", CHECK_CRL, -31, "11XX", "cancelled"],
    ["http-revoked", CHECK_CRL, -30, "11X0", "finished"],
    // From the cache: no window.
    ["ldap-base-good", CHECK_CRL, 1, "11X1", null],
    ["http-good", CHECK_CRL, 1, "11X1", null],
];
cases.forEach(function (c) {
    var what = c[0] + " with options " + c[1];
    var before = progressWindows().length;
    var result = sign(c[0], c[1]);
    expectEqual(result.error, c[2], what + ": code (" + result.errorMessage + ")");
    expectEqual(result.xml === "", c[2] !== 1, what + ": XML only on success");
    expectEqual(result.infoCount >= 1 && result.getCertInfo(0).status, c[3], what + ": status");
    var windows = progressWindows();
    expectEqual(windows.length - before, c[4] === null ? 0 : 1, what + ": progress windows");
    if (c[4] !== null) expectEqual(windows[windows.length - 1], c[4], what + ": window outcome");
    result = null;
});
reportFailures();

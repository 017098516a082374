// What selectDefaultCert returns for the chooser's scripted answer (QUORVEX_CHOOSER, set by
// the test), in mode 1 (the user's own certificates, one at most) and mode 2 (other
// people's, several allowed), over the key store of select_default_cert.js: the rows the
// dialog log says were selected and the certificates returned, in row order, at most two.
var dir = args[0];

var R = "Quorvex Recipient", S = "Quorvex Signer", Z = "\u017Diga \u010Cuk";
var A = "Acme Signer";
// Personal rows: R, S, Z. Other rows: R, S, Z, A, Quorvex Second User.
// [mode, rows selected, certificates returned]
var cases = {
    "(unset)": [[1, [], []], [2, [], []]],
    "all": [[1, [], []], [2, [0, 1, 2, 3, 4], [R, S]]],
    "rows:3,1": [[1, [], []], [2, [1, 3], [S, A]]],
    "subject:\u017Diga \u010Cuk": [[1, [2], [Z]], [2, [2], [Z]]],
    "bogus": [[1, [], []], [2, [], []]],
};

var answer = env("QUORVEX_CHOOSER") || "(unset)";
if (!cases[answer]) throw new Error("no expectations for the answer " + answer);

function lastDialog() {
    var lines = readFile(dir + "/dialogs.log").split("\n").filter(function (l) { return l; });
    return JSON.parse(lines[lines.length - 1]);
}

var texts = ["serialNumber", "subject", "issuer", "status", "certHash", "certHashB64", "subjectDN"];

cases[answer].forEach(function (c) {
    var what = answer + ", mode " + c[0];
    var info = plugin.selectDefaultCert(c[0], 0, "");
    expectEqual(JSON.stringify(lastDialog().selected), JSON.stringify(c[1]), what + ": rows");
    var returned = c[2];
    expectEqual(info.infoCount, returned.length, what + ": infoCount");
    if (returned.length === 0) {
        // Nothing chosen: an empty object, as createCertInfoObject makes it.
        texts.forEach(function (t) { expectEqual(info[t], "", what + ": " + t); });
        expectEqual(info.error, 0, what + ": error");
        return;
    }
    // The last certificate added is the current one.
    expectEqual(info.subject, returned[returned.length - 1], what + ": current");
    returned.forEach(function (subject, i) {
        info.loadCert(i);
        expectEqual(info.subject, subject, what + ": certificate " + i);
        expectEqual(info.status, "XXXX", what + ": status " + i);
    });
});

reportFailures();

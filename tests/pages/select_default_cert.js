// selectDefaultCert with the scripted chooser answering "first", over a key store with
// personal/ expired, recipient, signer, ziga and other/ acme, user2: every field of the
// certificate information it returns, the list the chooser offered for each mode and
// filter (from the dialog log), rejected calls, and the chosen certificate carried by Base64
// hash, by hex hash and by issuer and serial number into a parameter object for the next
// operation.
var dir = args[0];

// ---- Helpers ---------------------------------------------------------------------------
// SHA-1 of each authority certificate by name ("signer"), as the test run listed them.
var sha1 = {};
readFile(dir + "/keystore.txt").split("\n").forEach(function (line) {
    var parts = line.split(" ");
    if (parts.length === 2 && parts[1])
        sha1[parts[0].replace(/^.*\//, "").replace(/\.[^.]*$/, "")] = parts[1];
});

function spacedHex(hex) { return hex.match(/../g).join(" "); }

function base64(hex) {
    var alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    var bytes = hex.match(/../g).map(function (h) { return parseInt(h, 16); });
    var out = "";
    for (var i = 0; i < bytes.length; i += 3) {
        var n = (bytes[i] << 16) | ((bytes[i + 1] || 0) << 8) | (bytes[i + 2] || 0);
        out += alphabet[(n >> 18) & 63] + alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.length ? alphabet[(n >> 6) & 63] : "=";
        out += i + 2 < bytes.length ? alphabet[n & 63] : "=";
    }
    return out;
}

function dialogs() {
    var text;
    try {
        text = readFile(dir + "/dialogs.log");
    } catch (e) {
        return [];
    }
    return text.split("\n").filter(function (l) { return l !== ""; })
        .map(function (l) { return JSON.parse(l); });
}
function lastDialog() {
    var all = dialogs();
    return all[all.length - 1];
}

function expectJson(actual, expected, what) {
    expectEqual(JSON.stringify(actual), JSON.stringify(expected), what);
}

function row(subject, serial) {
    return { subject: subject, issuer: "Quorvex Test", expires: "01.01.2044", serial: serial };
}
var recipientRow = row("Quorvex Recipient", "8193");  // 0x2001
var signerRow = row("Quorvex Signer", "8192");        // 0x2000
var zigaRow = row("\u017Diga \u010Cuk", "8202");      // 0x200a
var acmeRow = row("Acme Signer", "8201");             // 0x2009
var user2Row = row("Quorvex Second User", "8194");    // 0x2002
// The expired certificate is never offered; other/ certificates have no key here.
var personal = [recipientRow, signerRow, zigaRow];
var other = [recipientRow, signerRow, zigaRow, acmeRow, user2Row];
// Where each row's private key lives: the identities' files; nothing for certificates without.
var personalLocations = ["File recipient.pem", "File signer.pem", "File ziga.pem"];
var otherLocations = personalLocations.concat(["", ""]);

// ---- Every field of the chosen certificate ---------------------------------------------
var chosen = plugin.selectDefaultCert(1, 0, "");
var recipientFields = {
    infoCount: 1,
    subject: "Quorvex Recipient",
    issuer: "Quorvex Test",
    serialNumber: "20 01",
    status: "XXXX",  // chosen, not validated
    error: 0,
    subjectDN: "CN=Quorvex Recipient,O=Quorvex Test,C=SI",
    certHash: spacedHex(sha1.recipient),
    certHashB64: base64(sha1.recipient),
};
function expectRecipient(info, what) {
    for (var k in recipientFields) expectEqual(info[k], recipientFields[k], what + ": " + k);
}
expectRecipient(chosen, "chosen");
chosen.subject = "typed over";
chosen.loadCert(0);
expectRecipient(chosen, "after loadCert(0)");

var shown = lastDialog();
expectJson(shown, {
    dialog: "ChooseCertDlg", language: 0, title: 163, prompt: 158, multiple: false,
    rows: personal, locations: personalLocations, selected: [0]
}, "the chooser of mode 1");

// ---- The list of each mode: store, prompt, selection mode ------------------------------
[[1, 158, false, personal],
 [2, 155, true, other],
 [3, 155, true, other],
 [4, 156, false, personal],
 [8, 157, false, personal],
 [12, 156, false, personal],
 [0, 158, false, personal],
 [2.9, 155, true, other]].forEach(function (c) {
    var what = "mode " + c[0];
    var info = plugin.selectDefaultCert(c[0], 0, "");
    expectRecipient(info, what);
    var d = lastDialog();
    expectEqual(d.prompt, c[1], what + ": prompt");
    expectEqual(d.multiple, c[2], what + ": multiple selection");
    expectJson(d.rows, c[3], what + ": rows");
    expectJson(d.locations, c[3] === personal ? personalLocations : otherLocations,
               what + ": locations");
});

// ---- The issuer filter: display names separated by ';', exact -------------------------
[["Nobody", 2, []],
 ["Quorvex Test", 2, other],
 ["Nobody;Quorvex Test", 1, personal],
 ["quorvex test", 1, []],
 ["Quorvex", 1, []]].forEach(function (c) {
    var what = "filter '" + c[0] + "' in mode " + c[1];
    var info = plugin.selectDefaultCert(c[1], 0, c[0]);
    expectJson(lastDialog().rows, c[2], what + ": rows");
    expectEqual(info.infoCount, c[2].length ? 1 : 0, what + ": certificates chosen");
    expectEqual(info.subject, c[2].length ? "Quorvex Recipient" : "", what + ": subject");
});

// ---- Mode and language from numbers ----------------------------------------------------
[[1.9, 2, 158, 2], [2, 65539, 155, 3], [1, -1, 158, -1], [1, 0, 158, 0]].forEach(function (c) {
    plugin.selectDefaultCert(c[0], c[1], "");
    var d = lastDialog();
    expectEqual(d.prompt, c[2], "selectDefaultCert(" + c[0] + ", " + c[1] + "): prompt");
    expectEqual(d.language, c[3], "selectDefaultCert(" + c[0] + ", " + c[1] + "): language");
});

// ---- Rejected calls show no chooser ----------------------------------------------------
var before = dialogs().length;
[[], [1, 0], [1, 0, "", 1], ["1", 0, ""], [1, "0", ""], [1, 0, 5], [1, 0, null],
 [1, 0, undefined], [null, 0, ""], [true, 0, ""], [NaN, 0, ""], [1e12, 0, ""], [1, Infinity, ""],
 [1, 0, "Quorvex Test\u0000Nobody"], [1, 0, plugin]].forEach(function (a, i) {
    expectThrows(function () { plugin.selectDefaultCert.apply(plugin, a); },
                 "selectDefaultCert rejects case " + i);
});
expectEqual(dialogs().length, before, "no chooser shown for a rejected call");
expectEqual(typeof plugin.SELECTDEFAULTCERT, "function", "any case");

// ---- The chosen certificate preselected for the next operation -------------------------
// A page keeps what it needs of the chosen certificate and sets it on the parameter object
// of its next call; the record that operation reads carries the criteria.
var forms = [
    ["Base64 hash", { certHashB64: chosen.certHashB64 },
     { certHash: chosen.certHash, certHashB64: chosen.certHashB64 }],
    ["hex hash", { certHash: chosen.certHash },
     { certHash: chosen.certHash, certHashB64: chosen.certHashB64 }],
    ["issuer and serial", { issuer: chosen.issuer, serialNumber: chosen.serialNumber },
     { issuer: "Quorvex Test", serialNumber: "20 01", certHash: spacedHex(repeatHex("00")) }],
];
function repeatHex(h) { var s = ""; for (var i = 0; i < 20; ++i) s += h; return s; }
forms.forEach(function (f) {
    var c = plugin.createCertInfoObject();
    for (var k in f[1]) c[k] = f[1][k];
    [plugin.createPropObject(), plugin.createTSPropObject()].forEach(function (p, i) {
        p.setCertInfo(0, c);
        expectEqual(p.infoCount, 1, f[0] + " " + i + ": infoCount");
        var entry = p.getCertInfo(0);
        for (var k in f[2]) expectEqual(entry[k], f[2][k], f[0] + " " + i + ": " + k);
    });
});
// The object selectDefaultCert returned goes in as it is.
var whole = plugin.createPropObject();
whole.setCertInfo(0, chosen);
expectRecipient(whole.getCertInfo(0), "the returned object preselected");

// The next operation takes the preselected certificate without showing the chooser (which
// would answer with its first row, the recipient).
var bySignerHash = plugin.createCertInfoObject();
bySignerHash.certHash = spacedHex(sha1.signer);
var signProp = plugin.createPropObject();
signProp.cFileNames = "XML:<doc>preselected</doc>";
signProp.xmlNodePaths = "X;";
signProp.outputType = 0x2 | 0x40;  // enveloped; this store holds no intermediate
signProp.setCertInfo(0, bySignerHash);
var shownBefore = dialogs().length;
var signed = plugin.sign(signProp);
expectEqual(signed.error, 1, "sign with a preselected certificate: error");
expectEqual(signed.infoCount >= 1 && signed.getCertInfo(0).subject, "Quorvex Signer",
            "sign with a preselected certificate: signer");
expectEqual(dialogs().length, shownBefore, "no chooser shown for a preselected certificate");
signed = signProp = bySignerHash = null;

// ---- Many calls, every object released (--check-refs) ---------------------------------
for (var i = 0; i < 50; ++i) plugin.selectDefaultCert(i % 3, 0, "").loadCert(0);
chosen = whole = null;
Duktape.gc();

reportFailures();

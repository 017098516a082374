// plugin.encrypt of the elements node paths select, in place, and plugin.decrypt of every
// EncryptedData of a document: whole elements and content, the same position twice, the
// document element, nested paths, several recipients, keys found from KeyInfo or through
// the chooser, and the refusals. Runs with the recipient's and the signer's identities and
// QUORVEX_CHOOSER=subject:Quorvex Recipient (dialogs.log records the dialogs).
var dir = args[0];
var CERT = 0x1000, SUBJECT = 0x800, SKI = 0x4000;
var doc = "<doc><a><x>1</x><y>2</y></a><b>text</b><c/></doc>";
var TYPE_ELEMENT = XENC_NS + "Element", TYPE_CONTENT = XENC_NS + "Content";

function bare(xml) { return xml.replace(/^<\?xml[^>]*\?>\s*/, ""); }
function chooserShown() {
    var log = "";
    try { log = readFile(dir + "/dialogs.log"); } catch (e) {}
    writeFile(dir + "/dialogs.log", "");
    return (log.match(/ChooseCertDlg/g) || []).length;
}
function statusShown(log) { return /StatusSigDlg/.test(log); }

// name, node paths, option bits, preselected recipients, expected: a check of the
// encrypted document (its text without the declaration) or a result code
var cases = [
    ["first child, element", "0;X;", CERT, null, function (x) {
        return /^<doc><xenc:EncryptedData\b/.test(x) && countOf(x, "EncryptedData") === 1 &&
            attributesOf(x, "EncryptedData", "Type")[0] === TYPE_ELEMENT && x.indexOf("<b>text</b>") > 0;
    }],
    ["first child, content", "0;X;", CERT | ENC_CONTENT, null, function (x) {
        return /^<doc><a><xenc:EncryptedData\b[^]*<\/xenc:EncryptedData><\/a><b>/.test(x) &&
            attributesOf(x, "EncryptedData", "Type")[0] === TYPE_CONTENT;
    }],
    ["document element", "X;", CERT, null, function (x) {
        return /^<xenc:EncryptedData\b/.test(x) && x.indexOf("<doc>") < 0;
    }],
    ["document element, content", "X;", CERT | ENC_CONTENT, null, function (x) {
        return /^<doc><xenc:EncryptedData\b[^]*<\/xenc:EncryptedData><\/doc>$/.test(x);
    }],
    // The second path finds the EncryptedData that took the element's place.
    ["same position twice", "0;X;0;X;", CERT, null, function (x) {
        return countOf(x, "EncryptedData") === 1 && countOf(x, "EncryptedKey") === 1;
    }],
    ["same position twice, content", "0;X;0;X;", CERT | ENC_CONTENT, null, function (x) {
        return /^<doc><a><xenc:EncryptedData\b/.test(x) && countOf(x, "EncryptedData") === 1;
    }],
    ["two paths", "2;X;0;X;", SUBJECT, null, function (x) {
        return countOf(x, "EncryptedData") === 2 && x.indexOf("<b>text</b>") > 0;
    }],
    ["nested path", "0;1;X;", SKI, null, function (x) {
        return /^<doc><a><x>1<\/x><xenc:EncryptedData\b/.test(x);
    }],
    ["AES-GCM", "2;X;", CERT | ENC_AES_GCM, null, function (x) {
        return /<\/b><xenc:EncryptedData\b/.test(x) && x.indexOf("aes256-gcm") > 0;
    }],
    ["two recipients in each", "0;X;1;X;", CERT | ENC_AES_GCM, ["Quorvex Signer", "Quorvex Recipient"], function (x) {
        return countOf(x, "EncryptedData") === 2 &&
            attributesOf(x, "EncryptedKey", "Recipient").join() ===
            "Quorvex Signer,Quorvex Recipient,Quorvex Signer,Quorvex Recipient";
    }],
    ["index past the last sibling", "5;X;", CERT, null, -82],
    ["descent into an element without children", "2;0;X;", CERT, null, -82],
    ["second path selects nothing", "0;X;9;X;", CERT, null, -82],
    ["no final ';'", "1;X", CERT, null, -82],
    ["content of an element without content", "2;X;", CERT | ENC_CONTENT, null, -82],
];

writeFile(dir + "/doc.xml", doc);
chooserShown();
cases.forEach(function (c) {
    var name = c[0];
    var r = runEncryption("encrypt", {cFileNames: dir + "/doc.xml", xmlNodePaths: c[1], outputType: c[2]}, c[3]);
    if (typeof c[4] === "number") {
        expectEqual(r.error, c[4], name + " code (" + r.errorMessage + ")");
        expectEqual(r.xml, "", name + " no output");
        return;
    }
    expectEqual(r.error, 1, name + " encrypted (" + r.errorMessage + ")");
    var x = bare(r.xml);
    expectEqual(c[4](x), true, name + " shape: " + x.substring(0, 300));
    expectEqual(x.indexOf("<y>2</y>") < 0 || c[1] === "2;X;", true, name + " hides");
    var d = runEncryption("decrypt", {cFileNames: "XML:" + r.xml, outputType: ENC_SHOW_STATUS});
    expectEqual(d.error, 1, name + " decrypted (" + d.errorMessage + ")");
    expectEqual(bare(d.xml), doc, name + " round trip");
    expectEqual(d.infoCount, countOf(x, "EncryptedData") + (/same position twice/.test(name) ? 1 : 0),
                name + " one entry per decrypted EncryptedData");
    var log = readFile(dir + "/dialogs.log");
    expectEqual(statusShown(log), true, name + " status window");
    expectEqual(chooserShown(), c[3] ? 0 : 1, name + " chooser only when encrypting");
});

// Without KeyInfo the key is found through the chooser and the EncryptedKey's Recipient.
var plain = runEncryption("encrypt", {cFileNames: dir + "/doc.xml", xmlNodePaths: "0;X;", outputType: 0});
expectEqual(countOf(plain.xml, "X509Data"), 0, "no KeyInfo content");
chooserShown();
var byChooser = runEncryption("decrypt", {cFileNames: "XML:" + plain.xml, outputType: 0});
expectEqual(byChooser.error, 1, "chosen certificate decrypts (" + byChooser.errorMessage + ")");
expectEqual(bare(byChooser.xml), doc, "chosen certificate round trip");
expectEqual(chooserShown(), 1, "chooser asked once");

// Data for someone else: the chosen certificate is no recipient and is never tried.
var other = runEncryption("encrypt", {cFileNames: dir + "/doc.xml", xmlNodePaths: "0;X;", outputType: CERT},
                          ["Quorvex Second User"]);
expectEqual(other.error, 1, "encrypted for someone else (" + other.errorMessage + ")");
var notMine = runEncryption("decrypt", {cFileNames: "XML:" + other.xml, outputType: 0});
expectEqual(notMine.error, -83, "not a recipient (" + notMine.errorMessage + ")");
expectEqual(notMine.xml, "", "not a recipient: no output");

// Own certificates only in the chooser (QVEX_OPTION_CHOOSE_OWN_CERTS): the second user,
// who has no private key here, cannot be chosen.
var own = runEncryption("encrypt", {cFileNames: dir + "/doc.xml", xmlNodePaths: "0;X;",
                                    outputType: CERT | ENC_OWN_CERTS}, ["Quorvex Second User"]);
expectEqual(own.error, 1, "own certificates (" + own.errorMessage + ")");
expectEqual(subjectsOf(own), "Quorvex Recipient", "own certificates: the chooser's choice");

expectEqual(runEncryption("encrypt", {cFileNames: "XML:<doc>", xmlNodePaths: "X;", outputType: CERT}).error,
            -7, "input that does not parse");
reportFailures();

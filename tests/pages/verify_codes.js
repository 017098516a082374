// plugin.verify over documents of several signatures: which are verified, what each entry
// says, the status window, timestamp tokens and every code that ends a run. Runs with the
// signing key store, QUORVEX_CHOOSER=subject:Quorvex Signer and QUORVEX_HMAC_PASSWORD
// (args[0] is the work folder; dialogs.log the headless dialogs' record).
var dir = args[0];
var CERT = 0x1000, ENVELOPED = 0x2, ENVELOPING = 0x4, SHOW_STATUS = 0x10, URI_FROM_REFS = 0x8000000;
var TS_NS = "http://www.entrust.com/schemas/timestamp-protocol-20020207";
var DS_NS = "http://www.w3.org/2000/09/xmldsig#";

// An enveloping signature "Id"=id over inline text held in the Object "o" + id.
function base64Signature(id, params) {
    var p = {cFileNames: "BASE64:text/plain:SGVsbG8gd29ybGQ=", cURIId: "o" + id, cSigId: id,
             outputType: ENVELOPING | CERT};
    for (var k in params) p[k] = params[k];
    return signOrThrow(p);
}
function statuses(result) {
    var out = [];
    for (var i = 0; i < result.infoCount; i++) out.push(result.getCertInfo(i).status);
    return out.join(",");
}
function dialogLog() {
    try { return readFile(dir + "/dialogs.log"); } catch (e) { return ""; }
}
function wrap(signatures) { return "<all>" + signatures.join("") + "</all>"; }
function tamper(xml) { return xml.replace("SGVsbG8gd29ybGQ=", "SGVsbG8gV29ybGQ="); }

var sigs = [];
for (var n = 1; n <= 7; n++) sigs.push(base64Signature("S" + n));
var noKeyInfo = base64Signature("NK", {outputType: ENVELOPING});
var hmac1 = base64Signature("H1", {hmacPassword: "secret", outputType: ENVELOPING});
var hmac2 = base64Signature("H2", {hmacPassword: "secret", outputType: ENVELOPING | 0x80000});
writeFile(dir + "/attached.txt", "attached text\n");
var detached = signOrThrow({cFileNames: dir + "/attached.txt", references: "urn:x", outputType: 0x1 | CERT | URI_FROM_REFS});

var byUrl = signOrThrow({cFileNames: dir + "/attached.txt", outputType: 0x1 | CERT});

// name, document, parameters, code, entry statuses (time, chain, signature, revocation)
var rows = [
    ["two signatures", wrap(sigs.slice(0, 2)), {}, 1, "111X,111X"],
    ["the second by cSigId", wrap(sigs.slice(0, 2)), {cSigId: "S2"}, 1, "111X"],
    ["no signature with that Id", wrap(sigs.slice(0, 2)), {cSigId: "S9"}, -9, ""],
    ["no signature", "<doc/>", {}, -9, ""],
    ["not XML", "<doc", {}, -7, ""],
    // A failed signature is reported and the next one still verified.
    ["first tampered", wrap([tamper(sigs[0]), sigs[1]]), {}, -12, "110X,111X"],
    ["five signatures", wrap(sigs.slice(0, 5)), {}, 1, "111X,111X,111X,111X,111X"],
    // The sixth is verified (five entries hold), the seventh never: its change is not seen.
    ["seven signatures", wrap(sigs.slice(0, 6).concat([tamper(sigs[6])])), {}, -51,
     "111X,111X,111X,111X,111X"],
    // No certificate to check the signature with ends the run before it is reported.
    ["no KeyInfo", wrap([sigs[0], noKeyInfo, sigs[1]]), {}, -14, "111X"],
    ["HMAC sha1 and sha256 signatures", wrap([hmac1, hmac2]), {hmacPassword: "secret"}, 1, "XX1X,XX1X"],
    ["HMAC wrong key", wrap([hmac1, sigs[0]]), {hmacPassword: "guess"}, -12, "XX0X,111X"],
    ["a reference to no element", sigs[0].replace('URI="#oS1"', 'URI="#nothing"'), {}, -10, ""],
    ["references file not given", detached, {outputType: URI_FROM_REFS}, -61, ""],
    ["references file given", detached, {outputType: URI_FROM_REFS, references: dir + "/attached.txt"}, 1, "111X"],
    // A referenced file that cannot be read stops the run with -91 naming it, whatever the
    // cause: through the references file, its URL or a relative URI.
    ["references file missing", detached, {outputType: URI_FROM_REFS, references: dir + "/missing.txt"}, -91, ""],
    ["referenced URL missing", byUrl.replace("attached.txt", "missing.txt"), {}, -91, ""],
    ["relative reference", byUrl.replace(/URI="[^"#]*attached.txt"/, 'URI="attached.txt"'), {}, -91, ""],
];
rows.forEach(function (row) {
    var result = verifyXml(row[1], row[2]);
    expectEqual(result.error, row[3], row[0] + ": code (" + result.errorMessage + ")");
    expectEqual(statuses(result), row[4], row[0] + ": entries");
    expectEqual(result.errorMessage === "", row[3] === 1 || row[3] === 0, row[0] + ": message only on failure");
});
expectEqual(verifyXml(wrap([noKeyInfo]), {}).errorMessage.length > 0, true, "-14 has its message");
expectEqual(verifyXml("<doc/>", {}).errorMessage.length > 0, true, "-9 has its message");
[["missing.txt", byUrl.replace("attached.txt", "missing.txt")],
 ['"attached.txt"', byUrl.replace(/URI="[^"#]*attached.txt"/, 'URI="attached.txt"')]].forEach(function (c) {
    var message = verifyXml(c[1], {}).errorMessage;
    expectEqual(message.indexOf(c[0].replace(/"/g, "")) >= 0, true, "-91 names " + c[0] + ": " + message);
});

// The HMAC key is asked once for every HMAC signature of a call (QUORVEX_HMAC_PASSWORD
// answers); an empty answer ends the run with -43.
var answer = env("QUORVEX_HMAC_PASSWORD");
var before = dialogLog().length;
var asked = verifyXml(wrap([hmac1, hmac2]), {});
var prompts = dialogLog().slice(before).split('"dialog":"HMACDlg"').length - 1;
expectEqual(prompts, 1, "HMAC key asked once");
if (answer === "secret") {
    expectEqual(asked.error, 1, "asked HMAC key: code");
    expectEqual(statuses(asked), "XX1X,XX1X", "asked HMAC key: entries");
} else {
    expectEqual(asked.error, -43, "empty HMAC key: code");
    expectEqual(statuses(asked), "", "empty HMAC key: entries");
}

// A timestamp token reports its six texts; an ordinary signature after it reports none.
var info = '<ts:TimeStampInfo xmlns:ts="' + TS_NS + '" xmlns:ds="' + DS_NS + '">' +
    '<ts:Policy id="urn:policy:1"/><ts:Digest><ds:DigestMethod Algorithm="' + DS_NS + 'sha1"/>' +
    "<ds:DigestValue>qZk+NkcGgWq6PiVxeFDCbJzQ2J0=</ds:DigestValue></ts:Digest>" +
    "<ts:SerialNumber>4711</ts:SerialNumber><ts:CreationTime>2011-03-04T10:20:30Z</ts:CreationTime>" +
    "<ts:Nonce>12345</ts:Nonce></ts:TimeStampInfo>";
var token = signOrThrow({cFileNames: "XML:" + info, xmlNodePaths: "X;", cSigId: "TimeStampToken",
                  outputType: ENVELOPING | CERT});
var stamped = verifyXml(wrap([token, sigs[0]]), {});
expectEqual(stamped.error, 1, "token: code (" + stamped.errorMessage + ")");
expectEqual(statuses(stamped), "111X,111X", "token: entries");
if (stamped.infoCount === 2) {
    var ts = stamped.getTSInfo(0);
    [["policy", "urn:policy:1"], ["digest", "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="],
     ["digestAlg", DS_NS + "sha1"], ["creationTime", "2011-03-04 10:20:30 UTC"],
     ["serialNumber", "4711"], ["nonce", "12345"]].forEach(function (f) {
        expectEqual(ts[f[0]], f[1], "token " + f[0]);
        // The script layer shows an absent digest as 20 zero bytes.
        if (f[0] !== "digest")
            expectEqual(stamped.getTSInfo(1)[f[0]], "", "ordinary signature " + f[0]);
    });
}

// The status window: every verified certificate signature, shown at the end; not after a
// run that stopped, nor when the last signature was an HMAC one.
[["two", wrap([token, sigs[1]]), {}, '"name":"TimeStampToken"', '"name":"S2"'],
 ["too many", wrap(sigs.slice(0, 7)), {}, '"name":"S6"', null],
 ["stopped", wrap([sigs[0], noKeyInfo]), {}, null, null],
 ["HMAC last", wrap([sigs[0], hmac1]), {hmacPassword: "secret"}, null, null]].forEach(function (c) {
    var start = dialogLog().length;
    var params = c[2];
    params.outputType = SHOW_STATUS;
    verifyXml(c[1], params);
    var shown = dialogLog().slice(start).split("\n").filter(function (l) {
        return l.indexOf('"dialog":"StatusDlg"') >= 0;
    });
    expectEqual(shown.length, c[3] ? 1 : 0, "status window " + c[0] + ": shown");
    if (shown.length === 1) {
        expectEqual(shown[0].indexOf(c[3]) >= 0, true, "status window " + c[0] + " lists " + c[3]);
        if (c[4]) expectEqual(shown[0].indexOf(c[4]) >= 0, true, "status window " + c[0] + " lists " + c[4]);
        if (c[0] === "two")
            expectEqual(shown[0].indexOf('"creationTime":"2011-03-04 10:20:30 UTC"') >= 0, true,
                        "status window shows the token's time");
        if (c[0] === "too many")
            expectEqual(shown[0].indexOf('"name":"S7"') < 0, true, "status window lacks S7");
    }
});
reportFailures();

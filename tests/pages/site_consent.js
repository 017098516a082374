// Consent per site, played as a web page (quorvex-host --origin https://shop.example) over
// the signing key store. What the user answers comes from the environment of the test:
// QUORVEX_CONSENT (allow, deny or unset) and QUORVEX_ALLOW_ORIGINS. args[0] is the work
// folder; dialogs.log the headless dialogs' record.
var dir = args[0];
var SITE = "https://shop.example";
var answer = env("QUORVEX_CONSENT") || "";
var preAllowed = /shop\.example/i.test(env("QUORVEX_ALLOW_ORIGINS") || "");
var settingsPath = env("QUORVEX_KEYSTORE") + "/settings";
writeSignInputs(dir);

function readOr(path, fallback) {
    try { return readFile(path); } catch (e) { return fallback; }
}
function dialogs(name) {
    return readOr(dir + "/dialogs.log", "").split("\n").filter(function (line) {
        return line.indexOf('"dialog":"' + name + '"') >= 0;
    });
}
function prop(params) {
    var p = plugin.createPropObject();
    for (var k in params) p[k] = params[k];
    return p;
}
var REFUSED = /^Quorvex error -70: This web site may not use your certificates and files/;

// Every method of the plug-in object; the operations other engineers add are covered as
// soon as the object has them. Each returns what the page could learn.
var operations = [
    ["sign", function () {
        // Steal the key store's own private key: enveloping HMAC signatures embed the file.
        var r = plugin.sign(prop({cFileNames: env("QUORVEX_KEYSTORE") + "/personal/signer.pem",
                                  hmacPassword: "x", outputType: ENVELOPING}));
        return [r.error, r.errorMessage, r.xml];
    }],
    ["verify", function () {
        var r = plugin.verify(prop({cFileNames: dir + "/doc.xml"}));
        return [r.error, r.errorMessage, r.xml];
    }],
    ["selectDefaultCert", function () { return plugin.selectDefaultCert(1, 0, ""); }],
    ["saveToFile", function () { return plugin.saveToFile(dir + "/saved.txt", "page text"); }],
];
["encrypt", "decrypt"].forEach(function (name) {
    if (plugin[name] !== undefined) operations.push([name, function () {
        var r = plugin[name](prop({cFileNames: dir + "/doc.xml", outputType: 0x2}));
        return [r.error, r.errorMessage, r.xml];
    }]);
});
["timestamp", "verifyTimestamp"].forEach(function (name) {
    if (plugin[name] !== undefined) operations.push([name, function () {
        var p = plugin.createTSPropObject();
        p.cFileToTimestamp = dir + "/doc.xml";
        p.cTSAServer = "http://127.0.0.1:9/";
        var r = plugin[name](p);
        return [r.error, r.errorMessage, r.xml];
    }]);
});

var allowed = preAllowed || answer === "allow";
operations.forEach(function (op) {
    var name = op[0];
    if (allowed) {
        // An allowed site reaches the operation itself (its own outcome is not this test's).
        try {
            var out = op[1]();
            if (out && out[0] !== undefined) expectEqual(out[0] === -70, false, name + " not refused");
        } catch (e) {
            expectEqual(REFUSED.test(String(e.message)), false, name + " not refused: " + e.message);
        }
        return;
    }
    var threw = null, out = null;
    try { out = op[1](); } catch (e) { threw = String(e.message); }
    if (name === "selectDefaultCert" || name === "saveToFile") {
        expectEqual(threw !== null && REFUSED.test(threw), true, name + " refused: " + threw);
    } else {
        expectEqual(threw, null, name + " returns a result");
        if (out) {
            expectEqual(out[0], -70, name + " code");
            expectEqual(REFUSED.test("Quorvex error -70: " + out[1]), true, name + " message: " + out[1]);
            expectEqual(out[2], "", name + " returns no document");
        }
    }
});

// The refused page learned nothing: no key in any answer, no file written, no dialog but
// the consent prompt.
if (!allowed) {
    expectEqual(readOr(dir + "/saved.txt", null), null, "saveToFile wrote nothing");
    expectEqual(dialogs("ChooseCertDlg").length + dialogs("HMACDlg").length +
                dialogs("StatusDlg").length, 0, "no dialog beyond consent");
}

// The prompt: asked once per site while no answer is remembered, never when pre-allowed.
var prompts = dialogs("ConsentDlg");
if (preAllowed) {
    expectEqual(prompts.length, 0, "pre-allowed site is not asked");
} else if (answer === "") {
    expectEqual(prompts.length, operations.length, "no answer: asked at every call");
    expectEqual(readOr(settingsPath, "").indexOf(SITE), -1, "no answer is not remembered");
} else {
    expectEqual(prompts.length, 1, "asked once");
    expectEqual(readOr(settingsPath, "").indexOf((answer === "allow" ? "allow-origin = " : "deny-origin = ") + SITE) >= 0,
                true, "answer remembered in settings");
}
if (prompts.length) {
    var shown = JSON.parse(prompts[0]);
    expectEqual(shown.prompt, 600, "prompt text");
    expectEqual(shown.site, SITE, "prompt names the site");
}

// In the page's language: Slovenian.
if (!allowed) {
    var sl = plugin.verify(prop({cFileNames: dir + "/doc.xml", lang: 1}));
    expectEqual(sl.errorMessage.indexOf("To spletno mesto ne sme") === 0, true, "Slovenian: " + sl.errorMessage);
}

// Withdrawing: "deny-origin" in the settings refuses the site from the next call on, without
// a prompt, whatever the prompt would answer.
if (answer === "allow") {
    writeFile(settingsPath, "deny-origin = " + SITE + "\n");
    var r = plugin.verify(prop({cFileNames: dir + "/doc.xml"}));
    expectEqual(r.error, -70, "withdrawn site refused");
    expectEqual(dialogs("ConsentDlg").length, 1, "withdrawn site is not asked again");
    // Removing the line: asked again.
    writeFile(settingsPath, "");
    plugin.verify(prop({cFileNames: dir + "/doc.xml"}));
    expectEqual(dialogs("ConsentDlg").length, 2, "forgotten site is asked again");
}
reportFailures();

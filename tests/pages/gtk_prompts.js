// The HMAC password prompt, the key password prompt, the site consent prompt and the
// verification window in real windows, answered by the actions of the test
// (tests/gtk/xvfb_session.py). GTK_CASE names what the person does; the operation's result
// and the dialog log must show it.
var dir = args[0];
var ENVELOPING = 0x4, SHOW_STATUS = 0x10, CERT = 0x1000;
var what = env("GTK_CASE");

function run(method, params) {
    var prop = plugin.createPropObject();
    for (var k in params) prop[k] = params[k];
    return plugin[method](prop);
}
function dialogs(name) {
    var log = "";
    try { log = readFile(dir + "/dialogs.log"); } catch (e) {}
    return log.split("\n").filter(function (l) { return l.indexOf('"dialog":"' + name + '"') >= 0; })
        .map(function (l) { return JSON.parse(l); });
}

if (what.indexOf("consent-") === 0) {
    // A document without a signature: -9 once the site may go on, -70 while it may not.
    var result = run("verify", {cFileNames: "XML:<doc/>"});
    var answer = what.slice("consent-".length);
    expectEqual(result.error, answer === "allow" ? -9 : -70, "verify's code");
    var asked = dialogs("ConsentDlg");
    expectEqual(asked.length, 1, "consent asked");
    expectEqual(asked[0].site, "https://shop.example", "site");
    expectEqual(asked[0].answer, answer, "answer");
} else if (what.indexOf("key-") === 0) {
    // The signer's key needs a password (signer-locked.p12, password "test"): a wrong one
    // and then the right one, or Escape. Whatever was typed stays out of the dialog log.
    var cancelled = what === "key-escape";
    var signedByKey = run("sign", {cFileNames: "BASE64:text/plain:SGVsbG8gd29ybGQ=",
                                   cURIId: "oH", cSigId: "H", outputType: ENVELOPING | CERT});
    expectEqual(signedByKey.error, cancelled ? -72 : 1, "signing (" + signedByKey.errorMessage + ")");
    expectEqual(JSON.stringify(dialogs("KeyPasswordDlg").map(function (d) {
        return d.attempt + " " + d.answer;
    })), cancelled ? '["1 cancelled"]' : '["1 confirmed","2 confirmed"]', "prompts");
    if (!cancelled) {
        var checked = run("verify", {cFileNames: "XML:" + signedByKey.xml.replace(/^<\?xml[^>]*\?>\s*/, "")});
        expectEqual(checked.error, 1, "the signature verifies");
    }
    var keyLog = readFile(dir + "/dialogs.log");
    expectEqual(keyLog.indexOf("Qv-typed"), -1, "no typed password in the dialog log");
    expectEqual(keyLog.indexOf('"test"'), -1, "no key password in the dialog log");
} else {
    // Signed with the HMAC key, or for the status windows with the certificate the person
    // picks in the chooser.
    var byCertificate = what === "status-window" || what === "sign-status";
    var signed = run("sign", {cFileNames: "BASE64:text/plain:SGVsbG8gd29ybGQ=", cURIId: "oH",
                              cSigId: "H", hmacPassword: byCertificate ? "" : "secret",
                              outputType: ENVELOPING | (byCertificate ? CERT : 0) |
                                          (what === "sign-status" ? SHOW_STATUS : 0)});
    expectEqual(signed.error, 1, "signing");
    if (what === "sign-status") {
        var statuses = dialogs("StatusSigDlg");
        expectEqual(statuses.length, 1, "certificate status window shown");
        expectEqual(JSON.stringify(statuses.length && statuses[0].status.map(function (r) {
            return r.icon;
        })), '["ok","ok","unknown"]', "its rows");
    }
    var xml = "XML:" + signed.xml.replace(/^<\?xml[^>]*\?>\s*/, "");
    if (byCertificate) {
        var shown = run("verify", {cFileNames: xml, outputType: SHOW_STATUS});
        expectEqual(shown.error, 1, "verified with the status window");
        var windows = dialogs("StatusDlg");
        expectEqual(windows.length, 1, "status window shown");
        expectEqual(windows.length && windows[0].signatures[0].certificate.subject, "Quorvex Signer",
                    "signer shown");
    } else {
        var verified = run("verify", {cFileNames: xml});
        expectEqual(verified.error, what === "hmac-typed" ? 1 : -43, "verify's code");
        expectEqual(dialogs("HMACDlg").length, 1, "password asked");
        var log = readFile(dir + "/dialogs.log");
        expectEqual(log.indexOf("secret"), -1, "the password is not in the dialog log");
    }
}
reportFailures();

// The page scripts/screenshots runs in each language (SHOT_LANGUAGE): the chooser and the
// certificate details, the certificate status window after signing, the verification window,
// the HMAC password prompt; with SHOT_CONSENT the consent prompt; with SHOT_CRL the CRL
// progress window. The person is played by the actions scripts/screenshots gives; they save
// the pictures.
var language = Number(env("SHOT_LANGUAGE"));
var SHOW_STATUS = 0x10, CERT = 0x1000, ENVELOPING = 0x4, CHECK_CRL = 0x8;
function run(method, params) {
    var prop = plugin.createPropObject();
    for (var k in params) prop[k] = params[k];
    return plugin[method](prop);
}
if (env("SHOT_CRL")) {
    run("sign", {cFileNames: "XML:<invoice><item>1</item></invoice>", xmlNodePaths: "X;",
                 outputType: 0x2 | CHECK_CRL, lang: language});
    throw new Error("done");
}
plugin.selectDefaultCert(1, language, "");
// On a web page the consent prompt comes first; it is left unanswered, and that is all.
if (env("SHOT_CONSENT")) throw new Error("done");
var signed = run("sign", {cFileNames: "BASE64:text/plain:SGVsbG8gd29ybGQ=", cURIId: "oS", cSigId: "S",
                          outputType: ENVELOPING | CERT | SHOW_STATUS, lang: language});
var xml = "XML:" + signed.xml.replace(/^<\?xml[^>]*\?>\s*/, "");
run("verify", {cFileNames: xml, outputType: SHOW_STATUS, lang: language});
var hmac = run("sign", {cFileNames: "BASE64:text/plain:SGVsbG8gd29ybGQ=", cURIId: "oH", cSigId: "H",
                        hmacPassword: "demo", outputType: ENVELOPING, lang: language});
run("verify", {cFileNames: "XML:" + hmac.xml.replace(/^<\?xml[^>]*\?>\s*/, ""), lang: language});

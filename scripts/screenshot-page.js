// The page scripts/screenshots runs in each language (SHOT_LANGUAGE): the chooser and the
// certificate details, the HMAC password prompt and the verification window. The person is
// played by the actions scripts/screenshots gives; they save the pictures.
var language = Number(env("SHOT_LANGUAGE"));
function run(method, params) {
    var prop = plugin.createPropObject();
    for (var k in params) prop[k] = params[k];
    return plugin[method](prop);
}
plugin.selectDefaultCert(1, language, "");
// On a web page the consent prompt comes first; it is left unanswered, and that is all.
if (env("SHOT_CONSENT")) throw new Error("done");
var signed = run("sign", {cFileNames: "BASE64:text/plain:SGVsbG8gd29ybGQ=", cURIId: "oS", cSigId: "S",
                          outputType: 0x4 | 0x1000, lang: language});
var xml = "XML:" + signed.xml.replace(/^<\?xml[^>]*\?>\s*/, "");
run("verify", {cFileNames: xml, outputType: 0x10, lang: language});
var hmac = run("sign", {cFileNames: "BASE64:text/plain:SGVsbG8gd29ybGQ=", cURIId: "oH", cSigId: "H",
                        hmacPassword: "demo", outputType: 0x4, lang: language});
run("verify", {cFileNames: "XML:" + hmac.xml.replace(/^<\?xml[^>]*\?>\s*/, ""), lang: language});

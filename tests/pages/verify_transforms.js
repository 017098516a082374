// XPath and XPath Filter 2.0 transforms: a document signed from a template with them
// verifies; a change to what they select breaks the signature, a change to what they leave
// out does not. XSLT is refused. Runs with the signing key store and
// QUORVEX_CHOOSER=subject:Quorvex Signer.
var dir = args[0];
writeSignInputs(dir);

function verify(xml) {
    var prop = plugin.createPropObject();
    prop.cFileNames = "XML:" + xml;
    return plugin.verify(prop);
}

// template, [text, replacement, code after the change]...
var cases = [
    ["template_xpath_here", [["kept text", "changed text", -12], ["Contract", "Contrast", -12],
                             ["free note", "other note", 1], ["draft text", "other draft", 1]]],
    ["template_xpath_filter2", [["kept text", "changed text", -12], ["Contract", "Contrast", -12],
                                ["free note", "other note", 1], ["draft text", "other draft", 1]]],
];

cases.forEach(function (c) {
    var name = c[0], prop = plugin.createPropObject();
    prop.cFileNames = dir + "/" + name + ".xml";
    prop.outputType = TEMPLATE | CERT;
    var signed = plugin.sign(prop);
    expectEqual(signed.error, 1, name + " signed (" + signed.errorMessage + ")");
    if (signed.error !== 1) return;
    var result = verify(signed.xml);
    expectEqual(result.error, 1, name + " verified (" + result.errorMessage + ")");
    expectEqual(result.infoCount, 1, name + " entries");
    if (result.infoCount === 1) {
        expectEqual(result.getCertInfo(0).status, "111X", name + " status");
        expectEqual(result.getCertInfo(0).subject, "Quorvex Signer", name + " signer");
    }
    c[1].forEach(function (change) {
        var changed = signed.xml.replace(change[0], change[1]);
        expectEqual(changed !== signed.xml, true, name + ": " + change[0] + " occurs");
        var after = verify(changed);
        expectEqual(after.error, change[2], name + " with " + change[1] + " (" + after.errorMessage + ")");
        if (change[2] === -12) expectEqual(after.getCertInfo(0).status, "110X", name + " with " + change[1] + ": status");
    });

    // The same reference with an XSLT transform instead: refused, the stylesheet never runs.
    var xslt = signed.xml.replace(/<Transform Algorithm="[^"]*(xpath-19991116|xmldsig-filter2)">[^]*<\/Transform>/,
        '<Transform Algorithm="http://www.w3.org/TR/1999/REC-xslt-19991116">' +
        '<xsl:stylesheet xmlns:xsl="http://www.w3.org/1999/XSL/Transform" version="1.0">' +
        '<xsl:template match="/">x</xsl:template></xsl:stylesheet></Transform>');
    expectEqual(xslt !== signed.xml, true, name + ": transform replaced by XSLT");
    var refused = verify(xslt);
    expectEqual(refused.error, -92, name + " with XSLT: code");
    expectEqual(refused.errorMessage,
                "The signature uses an XSLT transform. XSLT transforms are not run, so the signature cannot be checked.",
                name + " with XSLT: message");
    expectEqual(refused.infoCount, 0, name + " with XSLT: no entry");
});

// A template with an XSLT transform is not signed: the library never runs a stylesheet.
var xsltTemplate = plugin.createPropObject();
xsltTemplate.cFileNames = "XML:" + signatureTemplate("<data>x</data>",
    '<Transform Algorithm="http://www.w3.org/TR/1999/REC-xslt-19991116">' +
    '<xsl:stylesheet xmlns:xsl="http://www.w3.org/1999/XSL/Transform" version="1.0">' +
    '<xsl:template match="/">x</xsl:template></xsl:stylesheet></Transform>');
xsltTemplate.outputType = TEMPLATE | CERT;
var xsltSigned = plugin.sign(xsltTemplate);
expectEqual(xsltSigned.error < 0, true, "XSLT template: sign fails (" + xsltSigned.error + ")");
expectEqual(/^XSLT Transforms not supported/.test(xsltSigned.errorMessage), true,
            "XSLT template: message " + xsltSigned.errorMessage);
expectEqual(xsltSigned.xml, "", "XSLT template: no XML");

// An XPath the library cannot evaluate is the signature library's error, not a crash.
var broken = readFile(dir + "/template_xpath_here.xml").replace("not(ancestor-or-self::note", "not((ancestor-or-self::note");
var prop = plugin.createPropObject();
prop.cFileNames = "XML:" + broken;
prop.outputType = TEMPLATE | CERT;
var failed = plugin.sign(prop);
expectEqual(failed.error < 0, true, "malformed XPath: sign fails (" + failed.error + " " + failed.errorMessage + ")");
expectEqual(failed.xml, "", "malformed XPath: no XML");
reportFailures();

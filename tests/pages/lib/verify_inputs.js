// Signing and verifying steps of the verification pages.

// The signed document of plugin.sign over `params` (a parameter name to value map), without
// its XML declaration; a signing failure ends the page.
function signOrThrow(params) {
    var prop = plugin.createPropObject();
    for (var k in params) prop[k] = params[k];
    var r = plugin.sign(prop);
    if (r.error !== 1) throw new Error("signing failed: " + r.error + " " + r.errorMessage);
    return r.xml.replace(/^<\?xml[^>]*\?>\s*/, "");
}

// plugin.verify over the inline document `xml` with further parameters `params`.
function verifyXml(xml, params) {
    var prop = plugin.createPropObject();
    prop.cFileNames = "XML:" + xml;
    for (var k in params) prop[k] = params[k];
    return plugin.verify(prop);
}

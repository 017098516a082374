// Every signature shape signed through plugin.sign, checked in its XML and certificate
// entry. Each signed document is written to the work folder (args[0]) and listed in
// verify.txt with the xmlsec1 options it needs, for tests/interop/sign_xmlsec.sh.
// Runs with the signing key store and QUORVEX_CHOOSER=subject:Quorvex Signer.
var dir = args[0];
writeSignInputs(dir);

var template = readFile(dir + "/template.xml");
writeFile(dir + "/two_templates.xml", template.replace("<doc>", "<doc><first>" +
    template.slice(template.indexOf("<Signature"), template.indexOf("</doc>")) + "</first>")
    .replace(/<\/first><data>/, "</first><data>")
    .replace(/(<data>[^]*)<Signature /, '$1<Signature Id="second" '));

var SHA1_DIGEST = 'Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"';

// name, parameters, texts the XML must hold, texts it must not hold, xmlsec1 options
// (null: not verified by xmlsec1, the URI is not one it can resolve).
var cases = [
    ["enveloped_sha1", {cFileNames: "XML:" + docXml, xmlNodePaths: "X;", outputType: ENVELOPED | CERT},
     ['<ds:Reference URI="">', "#enveloped-signature", "xmldsig#rsa-sha1", "<ds:X509Certificate>",
      "</item><ds:Signature", 'xmlns:xds="http://uri.etsi.org/01903/v1.1.1#"'], [], ""],
    ["enveloped_sha256", {cFileNames: dir + "/doc.xml", xmlNodePaths: "X;", outputType: ENVELOPED | CERT | SHA256},
     ["xmldsig-more#rsa-sha256", "xmlenc#sha256"], [SHA1_DIGEST], ""],
    ["enveloped_sha384_no_prefix", {cFileNames: "XML:" + docXml, xmlNodePaths: "X;", outputType: ENVELOPED | CERT | SHA384 | NO_PREFIX},
     ['<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"', "rsa-sha384", "xmldsig-more#sha384"], ["ds:"], ""],
    ["enveloped_sha512_pretty_sigid", {cFileNames: "XML:" + docXml, xmlNodePaths: "X;", cSigId: "MySig", outputType: ENVELOPED | CERT | SHA512 | PRETTY},
     ["rsa-sha512", "xmlenc#sha512", 'Id="MySig"', "<ds:SignedInfo>\n"], [], ""],
    ["enveloped_keyinfo_all", {cFileNames: "XML:" + docXml, xmlNodePaths: "X;", outputType: ENVELOPED | CERT | 0x200 | 0x400 | 0x800 | 0x2000 | 0x4000 | SHA256},
     ["<ds:X509SubjectName>", "<ds:X509IssuerSerial>", "<ds:RSAKeyValue>", "<ds:X509SKI>", '<ds:X509Certificate Id="'], [], ""],
    // Comments, namespaces and a processing instruction: the digest over the whole document
    // without the signature must be the one a verifier computes.
    ["enveloped_mixed_content", {cFileNames: 'XML:<?xml version="1.0"?>\n<!-- head --><p:doc xmlns:p="urn:p" xmlns="urn:d"><?pi data?><a p:x="1">t<!-- c --></a>\n<b/></p:doc>\n<!-- tail -->', xmlNodePaths: "X;", outputType: ENVELOPED | CERT | SHA256},
     ['<ds:Reference URI="">'], [], ""],
    // Attributes of two namespaces whose URIs begin alike: canonical order is by URI first.
    ["enveloped_prefixed_uris", {cFileNames: 'XML:<doc xmlns:y="http://example.com/ns" xmlns:w="http://example.com/ns2"><a w:a="6" y:c="5">t</a></doc>', xmlNodePaths: "X;", outputType: ENVELOPED | CERT | SHA256},
     ['<ds:Reference URI="">'], [], ""],
    // A marked element inside the document: its reference carries the Id.
    ["enveloped_element", {cFileNames: "XML:" + docXml, xmlNodePaths: "1;X;", outputType: ENVELOPED | CERT | SHA256},
     ['<item Id="data1">1<ds:Signature', 'URI="#data1"', "#enveloped-signature"], [], "--id-attr:Id item"],
    ["enveloped_uuid", {cFileNames: "XML:" + docXml, xmlNodePaths: "X;", outputType: ENVELOPED | CERT | UUID},
     ['Id="Signature-', '<ds:SignedInfo Id="SignedInfo-', '<ds:SignatureValue Id="SignatureValue-'], [], ""],
    ["detached_node_path", {cFileNames: dir + "/doc.xml", xmlNodePaths: "0;X;", outputType: DETACHED | CERT | SHA256},
     ['<header Id="data1">', '<ds:Reference URI="#data1">', "</item><ds:Signature"], ["<ds:Transforms>"],
     "--id-attr:Id header"],
    ["detached_lowercase_id", {cFileNames: "XML:" + docXml, xmlNodePaths: "0;X;", outputType: DETACHED | CERT | LOWER},
     ['<header id="data1">', 'URI="#data1"'], ['Id="data1"'], "--id-attr:id header"],
    ["detached_by_id", {cFileNames: dir + "/byid.xml", xmlNodePaths: "X;", cURIId: "a;b;", outputType: DETACHED | CERT | BY_ID},
     ['URI="#a"', 'URI="#b"'], [], "--id-attr:Id item"],
    ["detached_files", {cFileNames: dir + "/c.txt;" + dir + "/a.pdf", outputType: DETACHED | CERT | SHA256},
     ['URI="file:///' + dir + '/c.txt"', 'URI="file:///' + dir + '/a.pdf"'], [], ""],
    ["detached_uri_from_references", {cFileNames: dir + "/c.txt", references: "urn:example:attachment", outputType: DETACHED | CERT | URI_FROM_REFS},
     ['<ds:Reference URI="urn:example:attachment">'], [], null],
    ["enveloping_files", {cFileNames: dir + "/a.pdf;" + dir + "/b.xml", cURIId: "first", outputType: ENVELOPING | CERT},
     ['<ds:Object Encoding="Base64" Id="first" MimeType="application/pdf">', "<ds:Object><b><c>text</c></b></ds:Object>",
      'URI="#first"', "xmldsig#base64"], [], ""],
    ["enveloping_xml_text", {cFileNames: "XML:<doc><x/></doc>", xmlNodePaths: "X;", outputType: ENVELOPING | CERT | SHA256},
     ["<ds:Object", "<doc><x/></doc>", 'URI="#data1"'], [], ""],
    ["enveloping_base64_text", {cFileNames: "BASE64:text/plain:SGVsbG8gd29ybGQ=", outputType: ENVELOPING | CERT},
     ['MimeType="text/plain"', ">SGVsbG8gd29ybGQ=</ds:Object>", 'URI="#data1"'], [], ""],
    ["further_files_referenced", {cFileNames: "XML:" + docXml, xmlNodePaths: "X;", references: dir + "/c.txt", outputType: ENVELOPED | CERT | SHA256},
     ['URI="file:///' + dir + '/c.txt"', SHA1_DIGEST], [], ""],
    ["further_files_embedded", {cFileNames: "XML:" + docXml, xmlNodePaths: "X;", references: dir + "/c.txt", outputType: ENVELOPED | CERT | EMBED},
     ['Encoding="Base64" Id="data2" MimeType="text/plain"', 'URI="#data2"'], [], ""],
    ["hmac_sha256", {cFileNames: "XML:" + docXml, xmlNodePaths: "X;", hmacPassword: "secret", outputType: ENVELOPED | CERT | SHA256},
     ["xmldsig-more#hmac-sha256"], ["KeyInfo"], "--hmackey " + dir + "/hmac.key"],
    ["eslog_enveloped", {cFileNames: "XML:" + docXml, xmlNodePaths: "X;", signatureType: "XADES_ESLOG", outputType: ENVELOPED | CERT | SHA256},
     ['Id="SignatureId"', 'Target="#SignatureId"', '<xds:SignedProperties Id="SignedPropertiesId">',
      '<ds:Reference Type="http://uri.etsi.org/01903/v1.1.1#SignedProperties" URI="#SignedPropertiesId">',
      "<xds:SigningTime>"], [], "--id-attr:Id http://uri.etsi.org/01903/v1.1.1#:SignedProperties"],
    // The qualifying properties name the signature by the Id it ends up with.
    ["eslog_own_id", {cFileNames: "XML:" + docXml, xmlNodePaths: "X;", cSigId: "Invoice-Sig-1", signatureType: "XADES_ESLOG", outputType: ENVELOPED | CERT},
     ['Id="Invoice-Sig-1"', 'Target="#Invoice-Sig-1"'], ['Target="#SignatureId"'],
     "--id-attr:Id http://uri.etsi.org/01903/v1.1.1#:SignedProperties"],
    ["eslog_uuid_ids", {cFileNames: "XML:" + docXml, xmlNodePaths: "X;", signatureType: "XADES_ESLOG", outputType: ENVELOPED | CERT | UUID},
     ['Target="#Signature-'], ['Target="#SignatureId"'],
     "--id-attr:Id http://uri.etsi.org/01903/v1.1.1#:SignedProperties"],
    ["eslog_detached_by_id", {cFileNames: dir + "/byid.xml", xmlNodePaths: "X;", cURIId: "a;", signatureType: "XADES_ESLOG", outputType: DETACHED | CERT | BY_ID},
     ['URI="#a"', 'Type="http://uri.etsi.org/01903/v1.1.1#SignedProperties" URI="#SignedPropertiesId"'], [],
     "--id-attr:Id item --id-attr:Id http://uri.etsi.org/01903/v1.1.1#:SignedProperties"],
    ["template", {cFileNames: dir + "/template.xml", outputType: TEMPLATE | CERT},
     ["<data>signed by template</data><Signature", "<X509Certificate>"], ["<DigestValue/>", "<SignatureValue/>"], ""],
    // XPath and XPath Filter 2.0 transforms in the template: xmlsec1 checks the digests.
    ["template_xpath_here", {cFileNames: dir + "/template_xpath_here.xml", outputType: TEMPLATE | CERT},
     ["here()/ancestor::dsig:Signature[1]", "<X509Certificate>"], ["<DigestValue/>"], ""],
    ["template_xpath_filter2", {cFileNames: dir + "/template_xpath_filter2.xml", outputType: TEMPLATE | CERT},
     ['Filter="subtract"', "<X509Certificate>"], ["<DigestValue/>"], ""],
    // The second template, picked by XPath; the first stays a template.
    ["template_xpath", {cFileNames: dir + "/two_templates.xml", cSigId: "//*[local-name()='Signature'][@Id='second']", outputType: TEMPLATE | CERT},
     ['<Signature xmlns="http://www.w3.org/2000/09/xmldsig#" Id="second"><SignedInfo>', "<DigestValue/>", "<X509Certificate>"], [],
     "--id-attr:Id http://www.w3.org/2000/09/xmldsig#:Signature --node-id second"],
];

var list = "";
cases.forEach(function (c) {
    var name = c[0], prop = plugin.createPropObject();
    for (var key in c[1]) prop[key] = c[1][key];
    var result = plugin.sign(prop);
    expectEqual(result.error, 1, name + " error (" + result.errorMessage + ")");
    expectEqual(result.errorMessage, "", name + " message");
    var xml = result.xml;
    c[2].forEach(function (text) { expectEqual(xml.indexOf(text) >= 0, true, name + " holds " + text); });
    c[3].forEach(function (text) { expectEqual(xml.indexOf(text) < 0, true, name + " lacks " + text); });
    var hmac = c[1].hmacPassword !== undefined;
    expectEqual(result.infoCount, hmac ? 0 : 1, name + " infoCount");
    if (!hmac) {
        var cert = result.getCertInfo(0);
        expectEqual(cert.subject, "Quorvex Signer", name + " signer");
        expectEqual(cert.status, "11XX", name + " status");
    }
    writeFile(dir + "/" + name + ".xml", xml);
    if (c[4] !== null) list += name + ".xml\t" + c[4] + "\n";
});
writeFile(dir + "/verify.txt", list);

// The signing time is an XML Schema dateTime in UTC, within the minutes of this run.
var eslog = readFile(dir + "/eslog_enveloped.xml");
var time = /<xds:SigningTime>(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)<\/xds:SigningTime>/.exec(eslog);
expectEqual(time !== null, true, "eSlog SigningTime form");
if (time) expectEqual(Math.abs(Date.parse(time[1]) - Date.now()) < 10 * 60 * 1000, true,
                      "eSlog SigningTime is now: " + time[1]);

// The status window (recorded in dialogs.log by the headless dialogs): shown after a
// certificate signature with 0x10, never after an HMAC signature or a failure.
var SHOW_STATUS = 0x10;
function dialogLog() {
    try { return readFile(dir + "/dialogs.log"); } catch (e) { return ""; }
}
[["certificate", {}, 1, true], ["hmac", {hmacPassword: "secret"}, 1, false],
 ["failure", {cFileNames: "XML:<broken"}, -7, false]].forEach(function (c) {
    var prop = plugin.createPropObject();
    prop.cFileNames = "XML:" + docXml;
    prop.xmlNodePaths = "X;";
    prop.outputType = ENVELOPED | SHOW_STATUS;
    for (var key in c[1]) prop[key] = c[1][key];
    var before = dialogLog().length;
    expectEqual(plugin.sign(prop).error, c[2], "status window " + c[0] + ": code");
    var shown = dialogLog().slice(before).indexOf('"dialog":"StatusSigDlg"') >= 0;
    expectEqual(shown, c[3], "status window " + c[0] + ": shown");
});
reportFailures();

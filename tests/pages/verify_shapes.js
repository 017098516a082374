// Every shape plugin.sign makes verifies with plugin.verify: sign, keep only the XML text,
// verify it. Runs with the signing key store and QUORVEX_CHOOSER=subject:Quorvex Signer.
var dir = args[0];
writeSignInputs(dir);

var ENV_X = {cFileNames: "XML:" + docXml, xmlNodePaths: "X;"};

function merge(a, b) {
    var out = {};
    for (var k in a) out[k] = a[k];
    for (var k2 in b) out[k2] = b[k2];
    return out;
}

// name, sign parameters, verify parameters besides the document (null: none).
var cases = [
    ["enveloped_sha1", merge(ENV_X, {outputType: ENVELOPED | CERT}), null],
    ["enveloped_sha256_file", {cFileNames: dir + "/doc.xml", xmlNodePaths: "X;", outputType: ENVELOPED | CERT | SHA256}, null],
    ["enveloped_sha384_no_prefix", merge(ENV_X, {outputType: ENVELOPED | CERT | SHA384 | NO_PREFIX}), null],
    ["enveloped_sha512_pretty_sigid", merge(ENV_X, {cSigId: "MySig", outputType: ENVELOPED | CERT | SHA512 | PRETTY}), {cSigId: "MySig"}],
    ["keyinfo_certificate_reference", merge(ENV_X, {outputType: ENVELOPED | CERT | CERT_REF | SHA256}), null],
    // The signer is one of the user's own certificates: found without its bytes.
    ["keyinfo_issuer_serial", merge(ENV_X, {outputType: ENVELOPED | ISSUER_SERIAL}), null],
    ["keyinfo_subject_name", merge(ENV_X, {outputType: ENVELOPED | SUBJECT}), null],
    ["keyinfo_key_value", merge(ENV_X, {outputType: ENVELOPED | KEY_VALUE}), null],
    ["keyinfo_ski", merge(ENV_X, {outputType: ENVELOPED | SKI}), null],
    ["keyinfo_all", merge(ENV_X, {outputType: ENVELOPED | CERT | CERT_REF | ISSUER_SERIAL | SUBJECT | KEY_VALUE | SKI}), null],
    ["enveloped_mixed_content", {cFileNames: 'XML:<?xml version="1.0"?>\n<!-- head --><p:doc xmlns:p="urn:p" xmlns="urn:d"><?pi data?><a p:x="1">t<!-- c --></a>\n<b/></p:doc>\n<!-- tail -->', xmlNodePaths: "X;", outputType: ENVELOPED | CERT | SHA256}, null],
    ["enveloped_element", merge(ENV_X, {xmlNodePaths: "1;X;", outputType: ENVELOPED | CERT | SHA256}), null],
    ["enveloped_uuid", merge(ENV_X, {outputType: ENVELOPED | CERT | UUID}), null],
    ["detached_node_path", {cFileNames: dir + "/doc.xml", xmlNodePaths: "1;X;", outputType: DETACHED | CERT | SHA256}, null],
    ["detached_lowercase_id", merge(ENV_X, {xmlNodePaths: "1;X;", outputType: DETACHED | CERT | LOWER}), {outputType: LOWER}],
    ["detached_by_id", {cFileNames: dir + "/byid.xml", xmlNodePaths: "X;", cURIId: "a;b;", outputType: DETACHED | CERT | BY_ID}, null],
    ["detached_files", {cFileNames: dir + "/c.txt;" + dir + "/a.pdf", outputType: DETACHED | CERT | SHA256}, null],
    ["detached_uri_from_references", {cFileNames: dir + "/c.txt", references: "urn:example:attachment", outputType: DETACHED | CERT | URI_FROM_REFS},
     {references: dir + "/c.txt", outputType: URI_FROM_REFS}],
    ["enveloping_files", {cFileNames: dir + "/a.pdf;" + dir + "/b.xml", cURIId: "first", outputType: ENVELOPING | CERT}, null],
    ["enveloping_xml_text", {cFileNames: "XML:<doc><x/></doc>", xmlNodePaths: "X;", outputType: ENVELOPING | CERT | SHA256}, null],
    ["enveloping_base64_text", {cFileNames: "BASE64:text/plain:SGVsbG8gd29ybGQ=", outputType: ENVELOPING | CERT}, null],
    ["further_files_referenced", merge(ENV_X, {references: dir + "/c.txt", outputType: ENVELOPED | CERT | SHA256}), null],
    ["further_files_embedded", merge(ENV_X, {references: dir + "/c.txt", outputType: ENVELOPED | CERT | EMBED}), null],
    ["hmac_sha1", merge(ENV_X, {hmacPassword: "secret", outputType: ENVELOPED}), {hmacPassword: "secret"}],
    ["hmac_sha256", merge(ENV_X, {hmacPassword: "secret", outputType: ENVELOPED | SHA256}), {hmacPassword: "secret"}],
    ["hmac_sha384", merge(ENV_X, {hmacPassword: "secret", outputType: ENVELOPED | SHA384}), {hmacPassword: "secret"}],
    ["hmac_sha512_enveloping", {cFileNames: "XML:<doc/>", xmlNodePaths: "X;", hmacPassword: "secret", outputType: ENVELOPING | SHA512}, {hmacPassword: "secret"}],
    ["eslog_enveloped", merge(ENV_X, {signatureType: "XADES_ESLOG", outputType: ENVELOPED | CERT | SHA256}), null],
    ["eslog_detached_by_id", {cFileNames: dir + "/byid.xml", xmlNodePaths: "X;", cURIId: "a;", signatureType: "XADES_ESLOG", outputType: DETACHED | CERT | BY_ID}, null],
    ["template", {cFileNames: dir + "/template.xml", outputType: TEMPLATE | CERT}, null],
];

cases.forEach(function (c) {
    var name = c[0], prop = plugin.createPropObject();
    for (var key in c[1]) prop[key] = c[1][key];
    var signed = plugin.sign(prop);
    expectEqual(signed.error, 1, name + " signed (" + signed.errorMessage + ")");
    if (signed.error !== 1) return;
    var check = plugin.createPropObject();
    check.cFileNames = "XML:" + signed.xml;
    for (var k in c[2]) check[k] = c[2][k];
    var result = plugin.verify(check);
    expectEqual(result.error, 1, name + " verified (" + result.errorMessage + ")");
    expectEqual(result.errorMessage, "", name + " message");
    expectEqual(result.xml, "", name + " gives no XML");
    expectEqual(result.infoCount, 1, name + " entries");
    var entry = result.getCertInfo(0);
    var hmac = c[1].hmacPassword !== undefined;
    expectEqual(entry.status, hmac ? "XX1X" : "111X", name + " status");
    expectEqual(entry.subject, hmac ? "" : "Quorvex Signer", name + " signer");

    // The same document changed after signing no longer holds: its first change that
    // applies, or the referenced file changed.
    var external = c[0] === "detached_files" || c[0] === "detached_uri_from_references";
    if (external) {
        writeFile(dir + "/c.txt", "attached text, changed\n");
    } else {
        // The XML file of enveloping_files is embedded without a reference: the PDF is changed.
        var changes = [[">1<", ">9<"], ["SGVsbG8", "SGVsbG9"], ["JVBERi0", "JVBERi1"], ["<x/>", "<y/>"],
                       ['p:x="1"', 'p:x="2"'], ["signed by template", "signed by someone"],
                       ["<doc/>", "<doc>x</doc>"]];
        var change = changes.filter(function (p) { return signed.xml.indexOf(p[0]) >= 0; })[0];
        check.cFileNames = "XML:" + signed.xml.replace(change[0], change[1]);
    }
    var bad = plugin.verify(check);
    expectEqual(bad.error, -12, name + " tampered: code (" + bad.errorMessage + ")");
    expectEqual(bad.infoCount, 1, name + " tampered: entries");
    if (bad.infoCount === 1)
        expectEqual(bad.getCertInfo(0).status.charAt(2), "0", name + " tampered: status");
    if (external) writeFile(dir + "/c.txt", "attached text\n");
});
reportFailures();

// A signed document of some MB with letters outside ASCII (two-, three- and four-byte UTF-8,
// at the ends of long ASCII runs) comes back whole through the result and the host, verifies
// as given, and saves to the same bytes; read from a file or given inline. Runs with the
// signing key store and QUORVEX_CHOOSER=subject:Quorvex Signer.
var dir = args[0];
var ENVELOPED = 0x2, CERT = 0x1000, SHA256 = 0x80000;

var lines = [];
for (var i = 0; i < 20000; i++)
    lines.push('<line n="' + i + '">Item ' + i + ", \u017Diga \u2014 caf\u00e9 \uD83D\uDE00" +
               new Array(i % 97).join("x") + "</line>\n");
var body = "<doc>" + lines.join("") + "<end>\uD83D\uDE00</end></doc>";
writeFile(dir + "/large.xml", body);

[["inline", "XML:" + body], ["file", dir + "/large.xml"]].forEach(function (c) {
    var prop = plugin.createPropObject();
    prop.cFileNames = c[1];
    prop.xmlNodePaths = "X;";
    prop.outputType = ENVELOPED | CERT | SHA256;
    var signed = plugin.sign(prop);
    expectEqual(signed.error, 1, c[0] + ": signed (" + signed.errorMessage + ")");
    var xml = signed.xml;
    expectEqual(xml.length > body.length, true, c[0] + ": longer than the input");
    expectEqual(xml.indexOf(body.slice(0, -6)) >= 0, true, c[0] + ": the content unchanged");
    expectEqual(/<\/ds:Signature><\/doc>$/.test(xml), true, c[0] + ": ends with the signature");

    var check = plugin.createPropObject();
    check.cFileNames = "XML:" + xml;
    var verified = plugin.verify(check);
    expectEqual(verified.error, 1, c[0] + ": verifies (" + verified.errorMessage + ")");

    expectEqual(plugin.saveToFile(dir + "/signed.xml", xml), true, c[0] + ": saved");
    expectEqual(readFile(dir + "/signed.xml"), xml, c[0] + ": saved bytes");
    expectEqual(signed.xml, xml, c[0] + ": read again");
});

reportFailures();

// Decrypts what xmlsec1 encrypted (encrypt_xmlsec.sh): args[0] the work folder holding
// file.b64 (Base64 of file.bin), doc.xml and xmlsec/NAME.xml listed in xmlsec/list.txt
// ("NAME<TAB>file|element"). Prints one line per document; exits 1 when one failed.
var dir = args[0];
var expectedFile = readFile(dir + "/file.b64").replace(/\s+/g, "");
var expectedDoc = readFile(dir + "/doc.xml");
var failed = 0;
readFile(dir + "/xmlsec/list.txt").split("\n").forEach(function (line) {
    if (!line) return;
    var parts = line.split("\t"), name = parts[0], whole = parts[1] === "file";
    var prop = plugin.createPropObject();
    prop.cFileNames = dir + "/xmlsec/" + name + ".xml";
    prop.outputType = whole ? 0x2 : 0;
    var r = plugin.decrypt(prop);
    var ok = r.error === 1 && (whole ? r.xmlBase64 === expectedFile
                                     : r.xml.replace(/^<\?xml[^>]*\?>\s*/, "") === expectedDoc);
    print((ok ? "decrypted: " : "NOT DECRYPTED: ") + name + " (" + r.error + " " + r.errorMessage + ")");
    if (!ok) failed = 1;
});
exit(failed);

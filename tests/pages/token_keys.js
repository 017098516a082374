// Keys on PKCS#11 tokens and in NSS databases, used through the page API: run by
// tests/interop/token_xmlsec.sh once per row of its table, with the chooser answer and the
// key password prompt's answer of the row.
//   args: OUT_DIR OPERATION EXPECTED_CODE [OUTPUT_NAME [EXPECTED_MESSAGE]]
// OPERATION "sign": an enveloped SHA-256 signature with the chosen identity, written to
// OUT_DIR/OUTPUT_NAME when it succeeds (xmlsec1 verifies it afterwards).
// OPERATION "decrypt": encrypts a document to the chosen certificate, then decrypts it with
// its key; the result must give the document back.
var dir = args[0], operation = args[1], expected = Number(args[2]), output = args[3];
var expectedMessage = args[4];

function check(result, what) {
    expectEqual(result.error, expected, what + " code (" + result.errorMessage + ")");
    if (expectedMessage !== undefined) expectEqual(result.errorMessage, expectedMessage, what + " message");
    if (expected !== 1) expectEqual(result.xml, "", what + ": no output after a failure");
}

if (operation === "sign") {
    var prop = plugin.createPropObject();
    prop.cFileNames = "XML:" + docXml;
    prop.xmlNodePaths = "X;";
    prop.outputType = ENVELOPED | SHA256 | CERT;
    var signed = plugin.sign(prop);
    check(signed, "sign");
    if (signed.error === 1) writeFile(dir + "/" + output, signed.xml);
} else if (operation === "decrypt") {
    writeFile(dir + "/plain.xml", docXml);
    var encrypted = runEncryption("encrypt", {cFileNames: dir + "/plain.xml",
                                               outputType: CERT | ENC_OWN_CERTS});
    expectEqual(encrypted.error, 1, "encrypt (" + encrypted.errorMessage + ")");
    writeFile(dir + "/encrypted.xml", encrypted.xml);
    var decrypted = runEncryption("decrypt", {cFileNames: dir + "/encrypted.xml", outputType: 0});
    check(decrypted, "decrypt");
    if (expected === 1) expectEqual(decrypted.xml.indexOf("<item>2</item>") >= 0, true, "document back");
} else {
    failures.push("unknown operation " + operation);
}
reportFailures();

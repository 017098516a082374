// One operation with an identity whose private key needs a password, as
// tests/interop/locked_keys.sh runs it: args = [dir, operation, input, output]. Signs
// (enveloped, SHA-256, with the certificate; "sign-twice": two signing operations, the
// second one's result kept) or encrypts the whole file to the chooser's certificate or
// decrypts it or verifies it, or lets the user choose a certificate ("choose"), prints
// "code N: message" and saves the XML on success.
var operation = args[1], input = args[2], output = args[3];
var prop = plugin.createPropObject();
prop.cFileNames = input;
var result;
if (operation === "sign" || operation === "sign-twice") {
    prop.xmlNodePaths = "X;";
    prop.outputType = 0x2 | 0x1000 | 0x80000;
    result = plugin.sign(prop);
    if (operation === "sign-twice" && result.error === 1) result = plugin.sign(prop);
} else if (operation === "verify") {
    result = plugin.verify(prop);
} else if (operation === "choose") {
    // selectDefaultCert for signing: code 1 and the subject when a certificate came back.
    var chosen = plugin.selectDefaultCert(1, 0, "");
    result = {error: chosen.infoCount > 0 ? 1 : 0, errorMessage: chosen.subject, xml: ""};
} else if (operation === "encrypt") {
    prop.outputType = 0x1000;  // the whole file, the certificate in KeyInfo
    result = plugin.encrypt(prop);
} else if (operation === "decrypt") {
    prop.outputType = 0x2;  // the whole file back
    result = plugin.decrypt(prop);
} else {
    throw new Error("unknown operation " + operation);
}
print("code " + result.error + ": " + result.errorMessage);
if (result.error === 1 && !plugin.saveToFile(output, result.xml)) throw new Error("cannot write " + output);

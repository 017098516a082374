// Encrypts a file for a recipient of the key store, then decrypts it again with the
// user's own key and writes the exact bytes back.
//   ./run examples/encrypt.js [INPUT [ENCRYPTED.xml [DECRYPTED]]]
// Defaults: examples/invoice.xml into ./invoice-encrypted.xml and ./invoice-decrypted.xml.
// With the demo key store the recipient is the demo identity, so its key decrypts.
var input = args.length > 0 ? args[0] : "examples/invoice.xml";
var encrypted = args.length > 1 ? args[1] : "invoice-encrypted.xml";
var decrypted = args.length > 2 ? args[2] : "invoice-decrypted.xml";

var WHOLE_FILE = 0x2, CERT = 0x1000, ISSUER_SERIAL = 0x400, AES256_GCM = 0x1000000;
function report(what, result) {
    print(what + ": result code " + result.error + (result.errorMessage ? " (" + result.errorMessage + ")" : ""));
    for (var i = 0; i < result.infoCount; i++) print("  certificate: " + result.getCertInfo(i).subject);
    if (result.error !== 1) exit(1);
}

// No node paths: the whole file, any bytes, becomes one EncryptedData.
var prop = plugin.createPropObject();
prop.cFileNames = input;
prop.outputType = CERT | ISSUER_SERIAL | AES256_GCM;
var result = plugin.encrypt(prop);
report("encrypt", result);
plugin.saveToFile(encrypted, result.xml);
print("encrypted document: " + encrypted);

var back = plugin.createPropObject();
back.cFileNames = encrypted;
back.outputType = WHOLE_FILE;
result = plugin.decrypt(back);
report("decrypt", result);
// xmlBase64 carries the bytes exactly (a PDF, NUL bytes); xml is for text.
if (plugin.saveToFile(decrypted, result.xmlBase64, "base64") !== true) {
    print("cannot write " + decrypted);
    exit(1);
}
print("decrypted file: " + decrypted);

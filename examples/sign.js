// Signs an e-invoice as an enveloped signature with eSlog XAdES properties.
//   ./run examples/sign.js [INPUT.xml [OUTPUT.xml]]
// Defaults: examples/invoice.xml (from the current folder) into ./invoice-signed.xml.
var input = args.length > 0 ? args[0] : "examples/invoice.xml";
var output = args.length > 1 ? args[1] : "invoice-signed.xml";

var CERT = 0x1000, ENVELOPED = 0x2, SHA256 = 0x80000, ISSUER_SERIAL = 0x400;
var prop = plugin.createPropObject();
prop.cFileNames = input;
prop.xmlNodePaths = "X;";              // the whole document
prop.signatureType = "XADES_ESLOG";    // eSlog qualifying properties
prop.outputType = ENVELOPED | CERT | ISSUER_SERIAL | SHA256;

var result = plugin.sign(prop);
print("result code: " + result.error + (result.errorMessage ? " (" + result.errorMessage + ")" : ""));
if (result.infoCount > 0) {
    var signer = result.getCertInfo(0);
    print("signer: " + signer.subject + " (issued by " + signer.issuer + ", status " + signer.status + ")");
}
if (result.error !== 1) exit(1);
if (!plugin.saveToFile(output, result.xml)) {
    print("cannot write " + output);
    exit(1);
}
print("signed document: " + output);

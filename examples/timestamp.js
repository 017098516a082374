// Timestamps an e-invoice at a timestamp authority and checks the token against the file.
//   ./run examples/timestamp.js [INPUT.xml [TOKEN.xml [TSA-URL]]]
// Defaults: examples/invoice.xml (from the current folder), the token into
// ./invoice-timestamp.xml, the authority $QUORVEX_TEST_TSA/granted (the test authority as
// tools/tsa/with_tsa.py serves it; see the README).
var input = args.length > 0 ? args[0] : "examples/invoice.xml";
var output = args.length > 1 ? args[1] : "invoice-timestamp.xml";
var server = args.length > 2 ? args[2] : env("QUORVEX_TEST_TSA") + "/granted";

function report(what, result) {
    print(what + " result code: " + result.error +
          (result.errorMessage ? " (" + result.errorMessage + ")" : ""));
    if (result.infoCount > 0) {
        var tsa = result.getCertInfo(0), info = result.getTSInfo(0);
        print("  authority: " + tsa.subject + " (status " + tsa.status + ")");
        print("  time: " + info.creationTime + ", serial " + info.serialNumber +
              ", policy " + info.policy);
    }
}

var prop = plugin.createTSPropObject();
prop.cFileToTimestamp = input;
prop.cTSAServer = server;
var stamped = plugin.timestamp(prop);
report("timestamp", stamped);
if (stamped.error !== 1) exit(1);
if (!plugin.saveToFile(output, stamped.xml)) {
    print("cannot write " + output);
    exit(1);
}
print("token: " + output);

var check = plugin.createTSPropObject();
check.cTSPFile = output;
check.cFileToTimestamp = input;
var verified = plugin.verifyTimestamp(check);
report("verifyTimestamp", verified);
exit(verified.error === 1 ? 0 : 1);

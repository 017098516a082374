// plugin.timestamp and plugin.verifyTimestamp against the test timestamp authority, which
// with_tsa.py serves while the page runs (QUORVEX_TEST_TSA*, creation time fixed at
// 2011-03-04T10:20:30Z). Runs with the signing key store, QUORVEX_CHOOSER=subject:Quorvex
// Signer (the HTTPS client certificate) and QUORVEX_NET_TIMEOUT=3 (args[0]: work folder).
var dir = args[0];
var SHA1 = "http://www.w3.org/2000/09/xmldsig#sha1";
var MSG = {
    114: "No matching signature was found in the document.",
    122: "The timestamp uses an unsupported digest algorithm. Only SHA-1 is supported.",
    123: "The timestamp does not match the file. The file was changed after it was timestamped, or the timestamp belongs to another file.",
    124: "The response of the timestamp service does not match the request. Do not use this timestamp; please try again.",
    125: "The timestamp service refused the request. Please try again later or contact the service provider.",
    670: "The timestamp service did not answer in time. Check the address of the service and your network connection, then try again.",
    671: "The certificate of the timestamp service's server does not lead to a trusted certification authority. The connection was refused.",
    672: "The file to be timestamped or checked could not be read. Check the file name and your access rights.",
    673: "The timestamp document holds no signed timestamp information: the first Object of its signature has no TimeStampInfo or is not covered by the signature."
};

function tsa(answer) { return env("QUORVEX_TEST_TSA") + "/" + answer; }
function stamp(data, server) {
    var prop = plugin.createTSPropObject();
    prop.cFileToTimestamp = data;
    prop.cTSAServer = server;
    return plugin.timestamp(prop);
}
function check(token, data, sigId) {
    var prop = plugin.createTSPropObject();
    prop.cTSPFile = token;
    prop.cFileToTimestamp = data;
    if (sigId) prop.cSigId = sigId;
    return plugin.verifyTimestamp(prop);
}
// The authority's record of the last request it read.
function lastRequest() {
    var lines = readFile(env("QUORVEX_TEST_TSA_LOG")).replace(/\n$/, "").split("\n");
    return JSON.parse(lines[lines.length - 1]);
}
function expectMessage(result, expected, what) {
    if (expected instanceof RegExp) {
        if (!expected.test(result.errorMessage)) failures.push(what + ": message " + result.errorMessage);
    } else {
        expectEqual(result.errorMessage, expected, what + ": message");
    }
}
// A granted timestamp: token, TSA certificate and the first timestamp entry.
function expectGranted(result, what) {
    expectEqual(result.error, 1, what + ": code (" + result.errorMessage + ")");
    expectEqual(result.errorMessage, "", what + ": message");
    expectEqual(/^<ds:Signature [^>]*Id="TimeStampToken"/.test(result.xml), true, what + ": token");
    expectEqual(result.infoCount, 1, what + ": entries");
    var cert = result.getCertInfo(0), info = result.getTSInfo(0), sent = lastRequest();
    expectEqual(cert.subject, "Quorvex Test TSA", what + ": TSA certificate");
    expectEqual(cert.status, "111X", what + ": TSA certificate status");
    expectEqual(info.policy, "1.3.6.1.4.1.99999.1.1", what + ": policy");
    expectEqual(info.digest, sent.digest, what + ": digest");
    expectEqual(info.digestAlg, SHA1, what + ": digest method");
    expectEqual(info.creationTime, "2011-03-04 10:20:30 UTC", what + ": creation time");
    expectEqual(/^[0-9]+$/.test(info.serialNumber), true, what + ": serial " + info.serialNumber);
    expectEqual(info.nonce, sent.nonce, what + ": nonce");
    expectEqual(/^[0-9]{2,20}$/.test(info.nonce), true, what + ": nonce digits");
}

// A file and the same bytes as "XML:" text get the same digest.
writeFile(dir + "/invoice.xml", "<invoice><item>1</item></invoice>");
writeFile(dir + "/other.xml", "<invoice><item>2</item></invoice>");
var byFile = stamp(dir + "/invoice.xml", tsa("granted"));
expectGranted(byFile, "file");
var fileDigest = byFile.getTSInfo(0).digest;
var byText = stamp("XML:<invoice><item>1</item></invoice>", tsa("grantedWithModifications"));
expectGranted(byText, "XML: text");
expectEqual(byText.getTSInfo(0).digest, fileDigest, "XML: text digests its bytes");
expectEqual(lastRequest().soapAction, '""', "empty SOAPAction");
expectEqual(/^text\/xml/.test(lastRequest().contentType), true, "SOAP 1.1 content type");

var https = stamp(dir + "/invoice.xml", env("QUORVEX_TEST_TSA_HTTPS") + "/granted");
expectGranted(https, "https");
expectEqual(/commonName=Quorvex Signer/.test(lastRequest().clientSubject), true,
            "https: client certificate " + lastRequest().clientSubject);

// answer (or address), data, code, message, whether the token comes back
var rows = [
    ["rejection", "XML:<a/>", -9, MSG[114], false],
    ["rejectionSigned", "XML:<a/>", -44, MSG[125], true],
    ["wrongNonce", "XML:<a/>", -58, MSG[124], true],
    ["otherDigest", "XML:<a/>", -54, MSG[122], true],
    ["noTimeStampInfo", "XML:<a/>", -88, MSG[673], true],
    ["soapFault", "XML:<a/>", 0, "SOAP fault: Timestamp service unavailable", false],
    ["http500", "XML:<a/>", 0, "HTTP error 500", false],
    ["notXml", "XML:<a/>", 0, "The reply of the timestamp service is not XML", false],
    ["closeMidReply", "XML:<a/>", 0, /^transfer closed with [0-9]+ bytes remaining/, false],
    ["noReply", "XML:<a/>", -85, MSG[670], false],
    ["granted", dir + "/missing.xml", -87, MSG[672], false],
    ["http://127.0.0.1:1/granted", "XML:<a/>", 0, /^Failed to connect to 127\.0\.0\.1 port 1/, false],
    ["http://tsa.invalid/granted", "XML:<a/>", 0, "Could not resolve host: tsa.invalid", false],
    [env("QUORVEX_TEST_TSA_UNTRUSTED") + "/granted", "XML:<a/>", -86, MSG[671], false]
];
var tokens = {};
for (var i = 0; i < rows.length; i++) {
    var row = rows[i];
    var server = /:\/\//.test(row[0]) ? row[0] : tsa(row[0]);
    var r = stamp(row[1], server);
    expectEqual(r.error, row[2], row[0] + ": code (" + r.errorMessage + ")");
    expectMessage(r, row[3], row[0]);
    expectEqual(!!r.xml && /Id="TimeStampToken"/.test(r.xml), row[4], row[0] + ": token");
    tokens[row[0]] = r.xml;
}

// token, data, code, message
var token = "XML:" + byFile.xml;
var checks = [
    ["right file", token, dir + "/invoice.xml", 1, ""],
    ["other file", token, dir + "/other.xml", -55, MSG[123]],
    ["missing file", token, dir + "/missing.xml", -87, MSG[672]],
    ["other digest method", "XML:" + tokens.otherDigest, "XML:<a/>", -54, MSG[122]],
    ["changed token", token.replace("<ts:SerialNumber>", "<ts:SerialNumber>7"), dir + "/invoice.xml", -12, /./],
    ["no signature", "XML:<doc/>", dir + "/invoice.xml", -9, MSG[114]],
    ["no TimeStampInfo", "XML:" + tokens.noTimeStampInfo, "XML:<a/>", -88, MSG[673]]
];
for (var j = 0; j < checks.length; j++) {
    var c = checks[j];
    var v = check(c[1], c[2]);
    expectEqual(v.error, c[3], c[0] + ": code (" + v.errorMessage + ")");
    expectMessage(v, c[4], c[0]);
    expectEqual(v.xml, "", c[0] + ": no XML");
}
writeFile(dir + "/token.xml", byFile.xml);
var fromFile = check(dir + "/token.xml", dir + "/invoice.xml");
expectEqual(fromFile.error, 1, "token file: code");
expectEqual(fromFile.getTSInfo(0).creationTime, "2011-03-04 10:20:30 UTC", "token file: entry");
expectEqual(fromFile.getCertInfo(0).subject, "Quorvex Test TSA", "token file: TSA certificate");

expectThrows(function () { plugin.timestamp(plugin.createPropObject()); }, "timestamp with an npProp");
expectThrows(function () { plugin.verifyTimestamp(); }, "verifyTimestamp without argument");
reportFailures();

// plugin.encrypt of whole files and plugin.decrypt back to the same bytes: binary files,
// NUL bytes, an empty file, both algorithm sets, one and two recipients, the exact bytes a
// page gets (xmlBase64, saveToFile "base64"), and the refusals of whole-file mode. Runs with
// the recipient's and the signer's identities, QUORVEX_CHOOSER=subject:Quorvex Recipient.
var dir = args[0];
var CERT = 0x1000, ISSUER_SERIAL = 0x400;

function bytesOf(list) {
    var u = new Uint8Array(list.length);
    for (var i = 0; i < list.length; i++) u[i] = list[i];
    return u;
}
function pdfLike() {
    var head = "%PDF-1.4\n%\u00e2\u00e3\n", u = new Uint8Array(head.length + 2048);
    for (var i = 0; i < head.length; i++) u[i] = head.charCodeAt(i);
    for (var j = 0; j < 2048; j++) u[head.length + j] = (j * 7 + 3) & 0xff;
    return u;
}

// name, file name, bytes, expected MimeType ("" for none)
var files = [
    ["pdf", "report.pdf", pdfLike(), "application/pdf"],
    ["NUL bytes", "zeros.bin", bytesOf([0, 0, 65, 0, 66, 0, 0]), "application/octet-stream"],
    ["empty", "empty.txt", new Uint8Array(0), "text/plain"],
    ["unknown extension", "data.xyz1", bytesOf([1, 2, 3, 255]), ""],
];
// name, option bits, preselected recipients, content algorithm, key transport
var settings = [
    ["one recipient", CERT, null, "tripledes-cbc", "rsa-1_5"],
    ["two recipients, AES-GCM", CERT | ISSUER_SERIAL | ENC_AES_GCM,
     ["Quorvex Signer", "Quorvex Recipient"], "aes256-gcm", "rsa-oaep-mgf1p"],
];

files.forEach(function (f) {
    var path = dir + "/" + f[1];
    var base64 = writeBytes(path, f[2]);
    settings.forEach(function (s) {
        var name = f[0] + ", " + s[0];
        var r = runEncryption("encrypt", {cFileNames: path, outputType: s[1]}, s[2]);
        expectEqual(r.error, 1, name + " encrypted (" + r.errorMessage + ")");
        var recipients = s[2] ? s[2] : ["Quorvex Recipient"];
        expectEqual(subjectsOf(r), recipients.join(","), name + " entries");
        var xml = r.xml;
        expectEqual(/^<\?xml[^>]*\?>\s*<xenc:EncryptedData\b/.test(xml), true, name + " root");
        expectEqual(attributesOf(xml, "EncryptedData", "MimeType").join(), f[3], name + " MimeType");
        expectEqual(attributesOf(xml, "EncryptedData", "Type").length, 0, name + " no Type");
        expectEqual(attributesOf(xml, "EncryptedKey", "Recipient").join(","), recipients.join(","),
                    name + " recipients in order");
        var methods = attributesOf(xml, "EncryptionMethod", "Algorithm");
        expectEqual(methods[0].split("#")[1], s[3], name + " content algorithm");
        expectEqual(methods[1].split("#")[1], s[4], name + " key transport");
        expectEqual(xml.indexOf(f[0] === "empty" ? "\u0001" : "%PDF"), -1, name + " no plain text");

        writeFile(dir + "/enc.xml", xml);
        var d = runEncryption("decrypt", {cFileNames: dir + "/enc.xml", outputType: ENC_WHOLE_FILE});
        expectEqual(d.error, 1, name + " decrypted (" + d.errorMessage + ")");
        expectEqual(d.xmlBase64 === base64, true, name + " exact bytes");
        // The user's first certificate an EncryptedKey names is used, without the chooser.
        expectEqual(subjectsOf(d), recipients[0], name + " decrypting certificate");
        expectEqual(plugin.saveToFile(dir + "/out.bin", d.xmlBase64, "base64"), true, name + " saved");
        var again = runEncryption("encrypt", {cFileNames: dir + "/out.bin", outputType: CERT});
        writeFile(dir + "/enc2.xml", again.xml);
        var d2 = runEncryption("decrypt", {cFileNames: dir + "/enc2.xml", outputType: ENC_WHOLE_FILE});
        expectEqual(d2.xmlBase64 === base64, true, name + " saved file holds the same bytes");
    });
});

// Text output reads as text as well.
writeFile(dir + "/note.txt", "plain note\n");
var t = runEncryption("encrypt", {cFileNames: dir + "/note.txt", outputType: CERT});
writeFile(dir + "/note.xml", t.xml);
expectEqual(runEncryption("decrypt", {cFileNames: dir + "/note.xml", outputType: ENC_WHOLE_FILE}).xml,
            "plain note\n", "text file as xml");

// saveToFile's Base64 form refuses what is not Base64 and writes nothing; a dash is no end of
// the text that would leave the rest unwritten.
["not*base64", "QUJD-RA="].forEach(function (text) {
    expectEqual(plugin.saveToFile(dir + "/bad.bin", text, "base64"), false, "bad Base64 " + text);
    expectThrows(function () { readFile(dir + "/bad.bin"); }, "bad Base64 wrote no file " + text);
});
expectThrows(function () { plugin.saveToFile(dir + "/x", "QQ==", "hex"); }, "unknown form");

// Refusals: no output, the code and message of each.
var refusals = [
    ["missing file", {cFileNames: dir + "/missing.pdf", outputType: CERT}, "encrypt", -81],
    ["folder", {cFileNames: dir, outputType: CERT}, "encrypt", -81],
    ["no EncryptedData", {cFileNames: dir + "/plain.xml", outputType: ENC_WHOLE_FILE}, "decrypt", -53],
    ["no EncryptedData, elements", {cFileNames: dir + "/plain.xml", outputType: 0}, "decrypt", -53],
    ["not parsable", {cFileNames: dir + "/note.txt", outputType: ENC_WHOLE_FILE}, "decrypt", -7],
];
writeFile(dir + "/plain.xml", "<a><b/></a>");
refusals.forEach(function (c) {
    var r = runEncryption(c[2], c[1]);
    expectEqual(r.error, c[3], c[0] + " code (" + r.errorMessage + ")");
    expectEqual(r.xml, "", c[0] + " no output");
    expectEqual(r.errorMessage.length > 0, true, c[0] + " message");
});

// Arguments that are no parameter object are refused by the call itself.
expectThrows(function () { plugin.encrypt(); }, "encrypt without argument");
expectThrows(function () { plugin.decrypt("XML:<a/>"); }, "decrypt with a text");
expectThrows(function () { plugin.encrypt(plugin.createTSPropObject()); }, "encrypt with a timestamp object");
reportFailures();

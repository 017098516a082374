// A 50 MB file, made here, encrypted whole and decrypted back to the same bytes. Runs with
// the recipient's identity and QUORVEX_CHOOSER=subject:Quorvex Recipient.
var dir = args[0];
var line = "0123456789abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ .,;:-_!?\n";
var text = line;
while (text.length < 50 * 1024 * 1024) text += text;
text = text.substring(0, 50 * 1024 * 1024 - 3) + "end";
writeFile(dir + "/large.txt", text);

var r = runEncryption("encrypt", {cFileNames: dir + "/large.txt", outputType: 0x1000});
expectEqual(r.error, 1, "encrypted (" + r.errorMessage + ")");
expectEqual(r.xml.length > text.length * 4 / 3, true, "the whole file is in the cipher value");
writeFile(dir + "/large.xml", r.xml);
r = null;
var d = runEncryption("decrypt", {cFileNames: dir + "/large.xml", outputType: ENC_WHOLE_FILE});
expectEqual(d.error, 1, "decrypted (" + d.errorMessage + ")");
expectEqual(d.xml.length, text.length, "length");
expectEqual(d.xml === text, true, "same bytes");
reportFailures();

// Encrypts for xmlsec1 (encrypt_xmlsec.sh): args[0] the work folder holding file.bin and
// doc.xml. Writes out/NAME.xml for each case and out/decrypt.txt: "NAME<TAB>file|element
// <TAB>further xmlsec1 options".
var dir = args[0];
var ISSUER_SERIAL = 0x400, SUBJECT = 0x800, CERT = 0x1000, KEY_VALUE = 0x2000, SKI = 0x4000;
var CONTENT = 0x80, AES_GCM = 0x1000000;
// name, node paths ("" for the whole file), option bits, xmlsec1 options. xmlsec1 takes a
// KeyValue for the key itself, a public one: it is told to find the key by the
// EncryptedKey alone.
var cases = [
    ["file-issuer-serial", "", ISSUER_SERIAL],
    ["file-subject-name", "", SUBJECT],
    ["file-certificate", "", CERT],
    ["file-key-value", "", KEY_VALUE, "--enabled-key-data enc-key"],
    ["file-ski", "", SKI],
    ["file-aes-gcm", "", CERT | AES_GCM],
    ["element", "0;X;", CERT],
    ["element-content", "0;X;", CERT | CONTENT],
    ["element-aes-gcm", "1;X;", ISSUER_SERIAL | AES_GCM],
];
var list = "";
cases.forEach(function (c) {
    var prop = plugin.createPropObject();
    prop.cFileNames = dir + (c[1] ? "/doc.xml" : "/file.bin");
    prop.xmlNodePaths = c[1];
    prop.outputType = c[2];
    var r = plugin.encrypt(prop);
    if (r.error !== 1) throw new Error(c[0] + ": " + r.error + " " + r.errorMessage);
    writeFile(dir + "/out/" + c[0] + ".xml", r.xml);
    list += c[0] + "\t" + (c[1] ? "element" : "file") + "\t" + (c[3] || "") + "\n";
});
writeFile(dir + "/out/decrypt.txt", list);

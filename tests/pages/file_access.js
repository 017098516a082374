// Local files a page names: never the key store (its keys, anchors, settings), whatever path
// leads there; only regular files up to the size cap are read. Runs with the signing key
// store; file_access.sh made the links, the FIFO and the sparse file in the work folder.
var dir = args[0];
var ks = env("QUORVEX_KEYSTORE");
var EMBED = 0x40000;
writeSignInputs(dir);

// Reading: an HMAC signature embeds its input, so a page that may read a file gets it back.
function embed(input, bits) {
    var p = plugin.createPropObject();
    p.cFileNames = input;
    p.hmacPassword = "page key";
    p.outputType = bits;
    return plugin.sign(p);
}
// name, input, option bits
var refusedReads = [
    ["key store private key", ks + "/personal/signer.pem", ENVELOPING],
    ["key store settings", ks + "/settings", ENVELOPING],
    ["key store through ..", dir + "/keystore/../keystore/personal/signer.pem", ENVELOPING],
    ["key store as file URL", "file://" + ks + "/personal/signer.pem", ENVELOPING],
    ["link into the key store", dir + "/key-link.pem", ENVELOPING],
    ["key store as embedded reference", ks + "/personal/signer.pem", DETACHED | EMBED],
    ["FIFO", dir + "/fifo", ENVELOPING],
    ["endless device", "/dev/zero", ENVELOPING],
    ["endless device as file URL", "file:///dev/zero", ENVELOPING],
    ["folder", dir, ENVELOPING],
    ["sparse file over the cap", dir + "/sparse.bin", ENVELOPING],
    ["missing file", dir + "/missing.pdf", ENVELOPING],
];
writeFile(ks + "/settings", "");
refusedReads.forEach(function (c) {
    var r = embed(c[1], c[2]);
    expectEqual(r.error, -7, c[0] + ": code (" + r.errorMessage + ")");
    expectEqual(r.xml, "", c[0] + ": no document");
});
// Whatever the cause, the same answer: a page cannot tell a refused file from a missing one.
var missing = embed(dir + "/missing.pdf", ENVELOPING).errorMessage.replace(dir + "/missing.pdf", "X");
[dir + "/fifo", ks + "/personal/signer.pem", "/dev/zero"].forEach(function (input) {
    expectEqual(embed(input, ENVELOPING).errorMessage.replace(input, "X"), missing, "same message for " + input);
});

// Ordinary files are read; the cap comes from the settings.
expectEqual(embed(dir + "/a.pdf", ENVELOPING).error, 1, "ordinary file");
expectEqual(embed(dir + "/doc.xml", DETACHED | EMBED).error, 1, "ordinary embedded reference");
writeFile(ks + "/settings", "max-file-size = 10\n");
expectEqual(embed(dir + "/hmac.key", ENVELOPING).error, 1, "file under the cap");
expectEqual(embed(dir + "/a.pdf", ENVELOPING).error, -7, "file over the cap");
writeFile(ks + "/settings", "");

// Verifying: a reference into the key store is refused like a missing file: -91, and the
// same message but for the name.
function detachedOver(url) {
    var p = plugin.createPropObject();
    p.cFileNames = dir + "/c.txt";
    p.hmacPassword = "page key";
    p.outputType = DETACHED;
    var xml = plugin.sign(p).xml.replace(/^<\?xml[^>]*\?>\s*/, "");
    return xml.replace(/URI="[^"]*"/, 'URI="' + url + '"');
}
var unreadableText = null;
["file://" + ks + "/personal/signer.pem", "file://" + dir + "/missing.txt", "file:///dev/zero",
 "file://" + dir + "/fifo"].forEach(function (url) {
    var p = plugin.createPropObject();
    p.cFileNames = "XML:" + detachedOver(url);
    p.hmacPassword = "page key";
    var r = plugin.verify(p);
    expectEqual(r.error, -91, "verify reference " + url + ": code");
    var text = r.errorMessage.replace(url, "X");
    if (unreadableText === null) unreadableText = text;
    expectEqual(text, unreadableText, "verify reference " + url + ": message");
});

// Writing: nothing into the key store, not through links; the refusal is a script error.
var REFUSED = /^Quorvex error -71: /;
[ks + "/root/planted.pem", ks + "/settings", ks + "/../keystore/root/planted.pem",
 dir + "/root-link/planted.pem", ks].forEach(function (path) {
    expectThrows(function () { plugin.saveToFile(path, "-----BEGIN CERTIFICATE-----"); }, REFUSED,
                 "saveToFile " + path);
});
// A dangling link that points into the key store is not written through.
expectEqual(plugin.saveToFile(dir + "/dangling.pem", "x"), undefined, "dangling link: no value");
function exists(path) {
    try { readFile(path); return true; } catch (e) { return false; }
}
expectEqual(exists(ks + "/root/planted.pem"), false, "nothing planted in root/");
expectEqual(readFile(ks + "/settings"), "", "settings unchanged");
expectEqual(plugin.saveToFile(dir + "/out.txt", "fine"), true, "ordinary file written");
reportFailures();

// URLs a document or page names: only http, https, ftp and file, with time-outs and a size
// cap, and one answer whatever went wrong. Runs under hostile_servers.py (ports in
// QUORVEX_HOSTILE_PORTS) with QUORVEX_NET_TIMEOUT=2 and the signing key store.
var dir = args[0];
var ks = env("QUORVEX_KEYSTORE");
var port = {};
env("QUORVEX_HOSTILE_PORTS").split(",").forEach(function (item) {
    var kv = item.split("=");
    port[kv[0]] = kv[1];
});
function url(name, path) { return "http://127.0.0.1:" + port[name] + path; }
writeSignInputs(dir);
// An endless body must end at the cap long before the time-out.
writeFile(ks + "/settings", "max-download-size = 1000000\n");

function prop(params) {
    var p = plugin.createPropObject();
    for (var k in params) p[k] = params[k];
    return p;
}
var KEY = "page key";
// A detached HMAC signature over the document at `target`, then pointed at `reference`.
function detached(target, reference) {
    var r = plugin.sign(prop({cFileNames: target, hmacPassword: KEY, outputType: DETACHED}));
    if (r.error !== 1) throw new Error("signing " + target + ": " + r.error + " " + r.errorMessage);
    var xml = r.xml.replace(/^<\?xml[^>]*\?>\s*/, "");
    return reference ? xml.replace(/URI="[^"]*"/, 'URI="' + reference + '"') : xml;
}
function verify(xml) { return plugin.verify(prop({cFileNames: "XML:" + xml, hmacPassword: KEY})); }

// The network works where it may: a reference served over http verifies.
var good = url("http", "/doc.txt");
expectEqual(verify(detached(good)).error, 1, "http reference verifies");

// References that cannot be had: every one -91, the same text but for the name.
var hostile = [
    ["server that never answers", url("silent", "/doc.txt")],
    ["endless body", url("endless", "/doc.txt")],
    ["closed port", url("closed", "/doc.txt")],
    ["missing on the server", url("http", "/missing.txt")],
    ["gopher", "gopher://127.0.0.1:" + port.sink + "/_PAYLOAD-GOPHER"],
    ["dict", "dict://127.0.0.1:" + port.sink + "/d:PAYLOAD-DICT"],
    ["missing local file", "file://" + dir + "/missing.txt"],
];
var text = null;
hostile.forEach(function (c) {
    var r = verify(detached(good, c[1]));
    expectEqual(r.error, -91, c[0] + ": code (" + r.errorMessage + ")");
    var generic = r.errorMessage.replace(c[1], "URL");
    if (text === null) text = generic;
    expectEqual(generic, text, c[0] + ": message");
});

// A RetrievalMethod in KeyInfo follows the same rules: nothing reaches another protocol.
var rmResults = [];
["gopher://127.0.0.1:" + port.sink + "/_PAYLOAD-RM", url("silent", "/key"), url("closed", "/key")].forEach(function (target) {
    var xml = detached(good).replace("</ds:Signature>",
        '<ds:KeyInfo><ds:RetrievalMethod URI="' + target + '" Type="http://www.w3.org/2000/09/xmldsig#X509Data"/></ds:KeyInfo></ds:Signature>');
    var r = verify(xml);
    rmResults.push(r.error + " " + r.errorMessage.replace(target, "URL"));
});
expectEqual(rmResults[1], rmResults[0], "RetrievalMethod: time-out and refused protocol alike");
expectEqual(rmResults[2], rmResults[0], "RetrievalMethod: closed port and refused protocol alike");

// Inputs named by URL: refused the same way, never hanging.
[url("silent", "/a.pdf"), url("endless", "/a.pdf"), "gopher://127.0.0.1:" + port.sink + "/_PAYLOAD-SIGN"].forEach(function (u) {
    var r = plugin.sign(prop({cFileNames: u, hmacPassword: KEY, outputType: ENVELOPING}));
    expectEqual(r.error, -7, "sign input " + u);
});

// Nothing of another protocol reached a server.
expectEqual(readFile(env("QUORVEX_HOSTILE_SINK")), "", "no connection to the sink");
reportFailures();

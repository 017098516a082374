// Certificate information filled by hand and carried through parameter objects:
// setCertInfo and getCertInfo round trips, the field limits, the hash forms, the index
// rules and loadCert.
function repeat(text, n) {
    var out = "";
    while (n-- > 0) out += text;
    return out;
}

var texts = ["serialNumber", "subject", "issuer", "status", "certHash", "certHashB64", "subjectDN"];
var zeroHashHex = repeat("00 ", 19) + "00";
var zeroHashB64 = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
var hashHex = "00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff 01 23 45 67";
var hashB64 = "ABEiM0RVZneImaq7zN3u/wEjRWc=";

// ---- A new certificate information object ----------------------------------------------
var empty = plugin.createCertInfoObject();
texts.forEach(function (name) {
    expectEqual(empty[name], "", "new " + name);
    expectEqual(empty[name.toUpperCase()], "", "new " + name.toUpperCase());
});
expectEqual(empty.error, 0, "new error");
expectEqual(empty.infoCount, 0, "new infoCount");
expectThrows(function () { empty.infoCount = 1; }, "infoCount is read-only");
expectEqual(empty.setCertInfo, undefined, "no setCertInfo on certificate information");
expectThrows(function () { empty.error = "1"; }, "error takes numbers only");
expectEqual(empty.error, 0, "error after a rejected value");

// loadCert takes one number; an index it does not hold changes nothing.
empty.subject = "typed";
[0, 1, -1, 1.5, NaN].forEach(function (i) {
    empty.loadCert(i);
    expectEqual(empty.subject, "typed", "loadCert(" + i + ") on an empty object");
});
[[], ["0"], [0, 1], [null]].forEach(function (a, i) {
    expectThrows(function () { empty.loadCert.apply(empty, a); }, "loadCert rejects case " + i);
});

// ---- Round trips through a parameter object --------------------------------------------
function make(fields) {
    var c = plugin.createCertInfoObject();
    for (var k in fields) c[k] = fields[k];
    return c;
}
function roundTrip(fields, holder) {
    var p = holder || plugin.createPropObject();
    p.setCertInfo(0, make(fields));
    return p.getCertInfo(0);
}

var long150 = repeat("\u0161", 75);  // 150 bytes of UTF-8
// Fields set by hand, what the entry gives back.
var cases = [
    ["every field",
     { subject: "Jane Doe", issuer: "Acme CA", serialNumber: "01 0a ff", status: "10X1",
       subjectDN: "CN=Jane Doe,O=Acme,C=SI", error: 1, certHash: hashHex },
     { subject: "Jane Doe", issuer: "Acme CA", serialNumber: "01 0a ff", status: "10X1",
       subjectDN: "CN=Jane Doe,O=Acme,C=SI", error: 1, certHash: hashHex, certHashB64: hashB64 }],
    ["long texts are cut to their fields",
     { subject: repeat("s", 150), issuer: repeat("i", 100), serialNumber: repeat("n", 99),
       subjectDN: repeat("d", 300), status: "1111extra" },
     { subject: repeat("s", 99), issuer: repeat("i", 99), serialNumber: repeat("n", 99),
       subjectDN: repeat("d", 99), status: "1111" }],
    ["the limit counts bytes, not letters",
     { subject: long150.substring(0, 49) + "x", issuer: long150 },
     { subject: long150.substring(0, 49) + "x", issuer: long150.substring(0, 49) }],
    ["a letter that does not fit whole is left out",
     { subject: repeat("x", 97) + "\u20AC", subjectDN: repeat("x", 98) + "\uD83D\uDE00" },
     { subject: repeat("x", 97), subjectDN: repeat("x", 98) }],
    ["the error value is 16 bits", { error: 70000 }, { error: 4464 }],
    ["a negative error value", { error: -2 }, { error: -2 }],
    ["Base64 hash", { certHashB64: hashB64 }, { certHash: hashHex, certHashB64: hashB64 }],
    ["hex hash in capitals with colons",
     { certHash: hashHex.toUpperCase().replace(/ /g, ":") },
     { certHash: hashHex, certHashB64: hashB64 }],
    ["Base64 of 19 bytes falls back to the hex hash",
     { certHashB64: "ABEiM0RVZneImaq7zN3u/wEjRQ==", certHash: hashHex },
     { certHash: hashHex, certHashB64: hashB64 }],
    ["Base64 wins over a different hex hash",
     { certHashB64: hashB64, certHash: zeroHashHex.replace(/00/g, "ff") },
     { certHash: hashHex, certHashB64: hashB64 }],
    ["a hash of 21 bytes is no hash",
     { certHash: hashHex + " 89" },
     { certHash: zeroHashHex, certHashB64: zeroHashB64 }],
    ["text that is no hash", { certHash: "not hex", certHashB64: "!" },
     { certHash: zeroHashHex, certHashB64: zeroHashB64 }],
    ["nothing set",
     {},
     { subject: "", issuer: "", serialNumber: "", status: "", subjectDN: "", error: 0,
       certHash: zeroHashHex, certHashB64: zeroHashB64 }],
];
cases.forEach(function (c) {
    var got = roundTrip(c[1]);
    for (var k in c[2]) expectEqual(got[k], c[2][k], c[0] + ": " + k);
    expectEqual(got.infoCount, 1, c[0] + ": infoCount of the copy");
});

// A timestamp parameter object carries certificates the same way.
expectEqual(roundTrip({ subject: "On a timestamp object" }, plugin.createTSPropObject()).subject,
            "On a timestamp object", "npTSProp round trip");

// The entry is a copy: changing either object afterwards leaves the other alone.
var p = plugin.createPropObject();
var source = make({ subject: "Original" });
p.setCertInfo(0, source);
source.subject = "Changed later";
var copy = p.getCertInfo(0);
copy.subject = "Changed copy";
expectEqual(p.getCertInfo(0).subject, "Original", "the table keeps its own copy");

// A certificate taken out can be put back in another slot.
p.setCertInfo(1, p.getCertInfo(0));
expectEqual(p.getCertInfo(1).subject, "Original", "entry 1 from entry 0");
expectEqual(p.infoCount, 2, "two entries");

// ---- Index rules -----------------------------------------------------------------------
var q = plugin.createPropObject();
var jane = make({ subject: "Jane" });
expectEqual(q.getCertInfo(0), null, "getCertInfo(0) on an empty table");
[5, 2, -1, NaN, 1e12].forEach(function (i) {
    q.setCertInfo(i, jane);
    expectEqual(q.infoCount, 0, "setCertInfo(" + i + ") changes nothing");
});
// Setting entry 1 first counts entry 0 as well, which stays empty.
q.setCertInfo(1.9, jane);
expectEqual(q.infoCount, 2, "setCertInfo(1) on an empty table");
expectEqual(q.getCertInfo(0).subject, "", "entry 0 stays empty");
expectEqual(q.getCertInfo(0).certHashB64, zeroHashB64, "entry 0 has a zero hash");
expectEqual(q.getCertInfo(1).subject, "Jane", "entry 1");
expectEqual(q.getCertInfo(2), null, "getCertInfo(2)");
expectEqual(q.getCertInfo(-1), null, "getCertInfo(-1)");
expectEqual(q.getCertInfo(NaN), null, "getCertInfo(NaN)");
// Lowering the count hides entries without erasing them.
q.infoCount = 1;
expectEqual(q.getCertInfo(1), null, "entry 1 after infoCount = 1");
q.setCertInfo(1, make({ subject: "Joe" }));
expectEqual(q.infoCount, 2, "setting entry 1 counts it again");
expectEqual(q.getCertInfo(1).subject, "Joe", "entry 1 replaced");

// Rejected calls: argument count and types, objects that are not certificate information.
var r = plugin.createPropObject();
[[], [0], [0, jane, 1], ["0", jane], [null, jane], [0, "Jane"], [0, null], [0, 5]].forEach(
    function (a, i) {
        expectThrows(function () { r.setCertInfo.apply(r, a); }, "setCertInfo rejects case " + i);
    });
[[0, { subject: "Jane" }], [0, plugin.createPropObject()], [0, plugin]].forEach(function (a, i) {
    expectThrows(function () { r.setCertInfo.apply(r, a); }, "setCertInfo object case " + i);
});
expectEqual(r.infoCount, 0, "rejected objects at index 0 leave the count");
// At index 1 the count has already risen when the object is found wrong.
expectThrows(function () { r.setCertInfo(1, {}); }, "setCertInfo(1, {})");
expectEqual(r.infoCount, 1, "the count rose before the object was rejected");
[[], ["0"], [0, 1], [null], [undefined]].forEach(function (a, i) {
    expectThrows(function () { r.getCertInfo.apply(r, a); }, "getCertInfo rejects case " + i);
});

// ---- loadCert on an object holding one certificate -------------------------------------
var held = roundTrip({ subject: "Held", issuer: "Acme CA" });
held.subject = "typed over";
held.loadCert(0);
expectEqual(held.subject, "Held", "loadCert(0) restores the held values");
held.subject = "typed over";
[1, -1].forEach(function (i) {
    held.loadCert(i);
    expectEqual(held.subject, "typed over", "loadCert(" + i + ") of one held certificate");
});

// ---- Many objects, all released (the host's --check-refs verifies it) ------------------
for (var i = 0; i < 200; ++i) {
    var t = plugin.createPropObject();
    t.setCertInfo(0, plugin.createCertInfoObject());
    t.getCertInfo(0).loadCert(0);
}
t = null;
Duktape.gc();

reportFailures();

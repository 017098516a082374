// plugin.verify over signatures a hostile document shapes: a signature over nothing and
// "signature wrapping" (a second element with the signed Id, or the signed element moved
// into a wrapper and a forged one in its place) are refused with -12; referenceURIs tells
// a page what each verified signature covers. Runs with the signing key store and
// QUORVEX_CHOOSER=subject:Quorvex Signer (args[0] is the work folder).
var DS = 'xmlns:ds="http://www.w3.org/2000/09/xmldsig#"';
var NO_REFERENCES = /covers nothing: it has no references/;
var AMBIGUOUS = /occurs more than once/;


// An HMAC signature (key "secret") whose SignedInfo has no reference: its value holds
// whatever the Object says.
function withoutReferences(object) {
    return '<ds:Signature ' + DS + '><ds:SignedInfo>' +
        '<ds:CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>' +
        '<ds:SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#hmac-sha1"/>' +
        '</ds:SignedInfo><ds:SignatureValue>lR7RLEn6PAwqtOrULq7sJeYzn0U=</ds:SignatureValue>' +
        '<ds:Object Id="o">' + object + '</ds:Object></ds:Signature>';
}

// A detached signature in the document over the element with Id "a".
var signed = signOrThrow({cFileNames: 'XML:<order><item Id="a">pay 10</item><note>n</note></order>',
                   xmlNodePaths: "0;X;", cURIId: "a", outputType: 0x1 | 0x1000});
var item = '<item Id="a">pay 10</item>';
if (signed.indexOf(item) < 0) throw new Error("unexpected signed form: " + signed);
var forged = '<item Id="a">pay 1000</item>';
var other = signOrThrow({cFileNames: "BASE64:text/plain:SGVsbG8=", cURIId: "o1", cSigId: "S2",
                  outputType: 0x4 | 0x1000});

// name, document, parameters, code, message pattern, entry statuses, referenceURIs
var rows = [
    ["the signed document", signed, {}, 1, /^$/, "111X", '[["#a"]]'],
    ["a second element with the signed Id after the signed one",
     signed.replace(item, item + forged), {}, -12, AMBIGUOUS, "110X", '[["#a"]]'],
    ["the signed element in a wrapper, a forged one in its place",
     signed.replace(item, forged).replace("</order>", "<wrapper>" + item + "</wrapper></order>"),
     {}, -12, AMBIGUOUS, "110X", '[["#a"]]'],
    ["an Id taken twice by an attribute of another name",
     signed.replace("<note>", '<note id="a">'), {}, -12, AMBIGUOUS, "110X", '[["#a"]]'],
    ["no references", withoutReferences("pay 10"), {hmacPassword: "secret"}, -12, NO_REFERENCES,
     "XX0X", "[[]]"],
    ["no references, the Object changed", withoutReferences("pay 1000"), {hmacPassword: "secret"},
     -12, NO_REFERENCES, "XX0X", "[[]]"],
    // Each entry lists its own signature's references.
    ["two signatures", "<all>" + signed + other + "</all>", {}, 1, /^$/, "111X,111X",
     '[["#a"],["#o1"]]'],
    // The signature elements are collected once, not searched for again for each one.
    ["2000 copies of one signature", "<all>" + new Array(2001).join(other) + "</all>", {}, -12,
     AMBIGUOUS, "110X,110X,110X,110X,110X",
     '[["#o1"],["#o1"],["#o1"],["#o1"],["#o1"]]'],
];
rows.forEach(function (row) {
    var result = verifyXml(row[1], row[2]);
    expectEqual(result.error, row[3], row[0] + ": code (" + result.errorMessage + ")");
    expectEqual(row[4].test(result.errorMessage), true, row[0] + ": message " + result.errorMessage);
    var statuses = [];
    for (var i = 0; i < result.infoCount; i++) statuses.push(result.getCertInfo(i).status);
    expectEqual(statuses.join(","), row[5], row[0] + ": entries");
    expectEqual(result.referenceURIs, row[6], row[0] + ": referenceURIs");
    expectEqual(JSON.parse(result.referenceURIs).length, result.infoCount, row[0] + ": one item per entry");
});
reportFailures();

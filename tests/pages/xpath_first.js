// The first operation of a fresh module meets an XPath transform that fails (a prefix
// bound nowhere) in a RetrievalMethod of KeyInfo, which the signature library evaluates
// while it loads the KeyInfo: the operation ends with an error code instead of taking the
// page down. env XPATH_FIRST names the operation: "verify" or "decrypt".
var DS = "http://www.w3.org/2000/09/xmldsig#";
var keyInfo = '<ds:KeyInfo><ds:RetrievalMethod URI=""><ds:Transforms>' +
    '<ds:Transform Algorithm="http://www.w3.org/TR/1999/REC-xpath-19991116">' +
    '<ds:XPath>unbound:thing</ds:XPath></ds:Transform></ds:Transforms></ds:RetrievalMethod></ds:KeyInfo>';
var documents = {
    verify: '<ds:Signature xmlns:ds="' + DS + '"><ds:SignedInfo>' +
        '<ds:CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>' +
        '<ds:SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"/>' +
        '<ds:Reference URI="#o"><ds:DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/>' +
        '<ds:DigestValue>AAAA</ds:DigestValue></ds:Reference></ds:SignedInfo>' +
        '<ds:SignatureValue>AAAA</ds:SignatureValue>' + keyInfo +
        '<ds:Object Id="o">text</ds:Object></ds:Signature>',
    decrypt: '<xenc:EncryptedData xmlns:xenc="http://www.w3.org/2001/04/xmlenc#" xmlns:ds="' + DS +
        '" Type="http://www.w3.org/2001/04/xmlenc#Element">' +
        '<xenc:EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/>' + keyInfo +
        '<xenc:CipherData><xenc:CipherValue>AAAA</xenc:CipherValue></xenc:CipherData></xenc:EncryptedData>',
};
var operation = env("XPATH_FIRST");
expectEqual(documents[operation] !== undefined, true, "operation " + operation);
var prop = plugin.createPropObject();
prop.cFileNames = "XML:" + documents[operation];
var result = plugin[operation](prop);
expectEqual(result.error < 0, true, operation + " fails with a code (" + result.error + " " + result.errorMessage + ")");
expectEqual(result.xml, "", operation + " gives no XML");
reportFailures();

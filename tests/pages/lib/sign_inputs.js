// Inputs and option bits shared by the signing and verifying pages.
var docXml = "<invoice><header>H</header><item>1</item><item>2</item></invoice>";

// Writes the input files of the signature shapes into dir.
function writeSignInputs(dir) {
    writeFile(dir + "/doc.xml", docXml);
    writeFile(dir + "/byid.xml", '<invoice><item Id="a">1</item><item Id="b">2</item></invoice>');
    writeFile(dir + "/b.xml", "<b><c>text</c></b>");
    writeFile(dir + "/a.pdf", "%PDF-1.4 not really a pdf");
    writeFile(dir + "/c.txt", "attached text\n");
    writeFile(dir + "/hmac.key", "secret");
    writeFile(dir + "/template.xml",
        '<doc><data>signed by template</data>' +
        '<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>' +
        '<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>' +
        '<SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>' +
        '<Reference URI=""><Transforms>' +
        '<Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/></Transforms>' +
        '<DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><DigestValue/>' +
        '</Reference></SignedInfo><SignatureValue/></Signature></doc>');
}

// Bits of outputType.
var DETACHED = 0x1, ENVELOPED = 0x2, ENVELOPING = 0x4;
var CERT_REF = 0x200, ISSUER_SERIAL = 0x400, SUBJECT = 0x800, CERT = 0x1000, KEY_VALUE = 0x2000;
var SKI = 0x4000, NO_PREFIX = 0x10000, EMBED = 0x40000, SHA256 = 0x80000, SHA384 = 0x100000;
var SHA512 = 0x200000, TEMPLATE = 0x400000, BY_ID = 0x800000, PRETTY = 0x2000000;
var LOWER = 0x4000000, URI_FROM_REFS = 0x8000000, UUID = 0x40000000;

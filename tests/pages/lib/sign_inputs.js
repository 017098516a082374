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
    writeFile(dir + "/template.xml", signatureTemplate("<data>signed by template</data>",
        '<Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>'));
    writeFile(dir + "/template_xpath_here.xml", signatureTemplate(xpathTemplateBody, xpathHereTransform));
    writeFile(dir + "/template_xpath_filter2.xml", signatureTemplate(xpathTemplateBody, xpathFilter2Transform));
}

// A document holding `body` and a signature template whose one reference (URI "") has
// `transforms`.
function signatureTemplate(body, transforms) {
    return '<doc>' + body + '<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>' +
        '<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>' +
        '<SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>' +
        '<Reference URI=""><Transforms>' + transforms + '</Transforms>' +
        '<DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><DigestValue/>' +
        '</Reference></SignedInfo><SignatureValue/></Signature></doc>';
}

// The parts of the XPath templates: a title and a part are signed, the part's draft and
// the note are not.
var xpathTemplateBody = "<title>Contract</title><part>kept text<draft>draft text</draft></part>" +
    "<note>free note</note>";
// XPath 1.0: everything but the note and the signature that holds the expression (here()),
// with the prefix its XPath element binds.
var xpathHereTransform = '<Transform Algorithm="http://www.w3.org/TR/1999/REC-xpath-19991116">' +
    '<XPath xmlns:dsig="http://www.w3.org/2000/09/xmldsig#">not(ancestor-or-self::note or ' +
    "ancestor-or-self::draft) and count(ancestor-or-self::dsig:Signature | " +
    "here()/ancestor::dsig:Signature[1]) &gt; count(ancestor-or-self::dsig:Signature)</XPath></Transform>";
// XPath Filter 2.0 in sequence: the part, less its draft, with the title added.
var xpathFilter2Transform = '<Transform Algorithm="http://www.w3.org/2002/06/xmldsig-filter2">' +
    '<XPath xmlns="http://www.w3.org/2002/06/xmldsig-filter2" Filter="intersect">//part</XPath>' +
    '<XPath xmlns="http://www.w3.org/2002/06/xmldsig-filter2" Filter="subtract">//draft</XPath>' +
    '<XPath xmlns="http://www.w3.org/2002/06/xmldsig-filter2" Filter="union">//title</XPath></Transform>';

// Bits of outputType.
var DETACHED = 0x1, ENVELOPED = 0x2, ENVELOPING = 0x4;
var CERT_REF = 0x200, ISSUER_SERIAL = 0x400, SUBJECT = 0x800, CERT = 0x1000, KEY_VALUE = 0x2000;
var SKI = 0x4000, NO_PREFIX = 0x10000, EMBED = 0x40000, SHA256 = 0x80000, SHA384 = 0x100000;
var SHA512 = 0x200000, TEMPLATE = 0x400000, BY_ID = 0x800000, PRETTY = 0x2000000;
var LOWER = 0x4000000, URI_FROM_REFS = 0x8000000, UUID = 0x40000000;

/*
 * Builds the eSlog XAdES ds:Object for a new signature and formats its signing time. A Maker pairs
 * the document with one namespace and prefix, so one Maker writes XML-DSig elements under the
 * signature's own prefix and another writes XAdES elements under the XAdES prefix. The whole
 * Object tree is built detached and is appended to the signature only at the end, after the
 * namespace declaration is in place.
 */
#include "xades/EslogProperties.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xsec/dsig/DSIGConstants.hpp>

#include "xades/XAdESConstants.h"
#include "xmlsec/XmlText.h"

using xercesc::DOMDocument;
using xercesc::DOMElement;

namespace {

// Creates the elements of one namespace under one prefix.
class Maker {
public:
    Maker(DOMDocument* document, const XMLCh* namespaceUri, const XmlString& prefix)
        : document_(document), namespaceUri_(namespaceUri), prefix_(prefix) {}

    DOMElement* Make(DOMElement* parent, const XMLCh* localName) const {
        // An empty prefix gives an unprefixed name, which takes the default namespace in scope;
        // otherwise, with prefix "ds", "Object" becomes "ds:Object".
        const XmlString name = prefix_.empty() ? XmlString(localName) : prefix_ + u":" + localName;
        DOMElement* element = document_->createElementNS(namespaceUri_, name.c_str());
        if (parent != nullptr) parent->appendChild(element);
        return element;
    }

    DOMElement* MakeText(DOMElement* parent, const XMLCh* localName,
                         const std::string& text) const {
        DOMElement* element = Make(parent, localName);
        element->appendChild(document_->createTextNode(Utf8ToXml(text).c_str()));
        return element;
    }

private:
    DOMDocument* document_;
    const XMLCh* namespaceUri_;
    XmlString prefix_;
};

}  // namespace

std::string XmlSchemaDateTimeUtc(std::time_t time) {
    std::tm utc{};
    // gmtime_r returns null when the time cannot be broken down into a UTC calendar time.
    if (gmtime_r(&time, &utc) == nullptr) return std::string();
    char text[64];
    // For time 0 the text is "1970-01-01T00:00:00Z", 20 characters; a length of 0 means the text
    // did not fit and yields an empty string.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

int createXADESEslogDSObject(DOMDocument* document, DOMElement* signature,
                             const std::string& certDigest, const std::string& issuerName,
                             const std::string& serialNumber) {
    if (document == nullptr || signature == nullptr) return 0;
    const XMLCh* const dsigNs = DSIGConstants::s_unicodeStrURIDSIG;
    const XmlString xadesPrefix = Utf8ToXml(XAdES::kPrefix);
    // Null for an unprefixed signature, which gives an empty prefix so the XML-DSig children stay
    // in the default namespace the signature itself uses.
    const XMLCh* signaturePrefix = signature->getPrefix();
    const Maker ds(document, dsigNs,
                   signaturePrefix == nullptr ? XmlString() : XmlString(signaturePrefix));
    const Maker xds(document, XAdES::kNamespace, xadesPrefix);

    DOMElement* object = ds.Make(nullptr, u"Object");
    DOMElement* qualifying = xds.Make(object, u"QualifyingProperties");
    qualifying->setAttributeNS(nullptr, u"Target", u"#SignatureId");
    DOMElement* signedProperties = xds.Make(qualifying, u"SignedProperties");
    signedProperties->setAttributeNS(nullptr, u"Id", u"SignedPropertiesId");
    DOMElement* signatureProperties = xds.Make(signedProperties, u"SignedSignatureProperties");
    xds.MakeText(signatureProperties, u"SigningTime", XmlSchemaDateTimeUtc(std::time(nullptr)));

    DOMElement* cert = xds.Make(xds.Make(signatureProperties, u"SigningCertificate"), u"Cert");
    DOMElement* certDigestElement = xds.Make(cert, u"CertDigest");
    xds.Make(certDigestElement, u"DigestMethod")
        ->setAttributeNS(nullptr, u"Algorithm", DSIGConstants::s_unicodeStrURISHA1);
    xds.MakeText(certDigestElement, u"DigestValue", certDigest);
    DOMElement* issuerSerial = xds.Make(cert, u"IssuerSerial");
    ds.MakeText(issuerSerial, u"X509IssuerName", issuerName);
    ds.MakeText(issuerSerial, u"X509SerialNumber", serialNumber);

    xds.Make(xds.Make(signatureProperties, u"SignaturePolicyIdentifier"),
             u"SignaturePolicyImplied");

    const XmlString declaration = u"xmlns:" + xadesPrefix;
    // The declaration is looked up by its local name, the prefix itself, in the xmlns namespace;
    // an existing one, whatever its value, is left untouched.
    if (!signature->hasAttributeNS(xercesc::XMLUni::fgXMLNSURIName, xadesPrefix.c_str())) {
        signature->setAttributeNS(xercesc::XMLUni::fgXMLNSURIName, declaration.c_str(),
                                  XAdES::kNamespace);
    }
    signature->appendChild(object);
    return 1;
}

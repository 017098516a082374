/*
 * Holds a timestamp digest as algorithm, raw bytes and Base64 text, which setDigest and
 * setDigest64 keep in step. Reading an element takes method, algorithm, value and then transforms,
 * throwing at the first missing or empty part. toElement rebuilds the same children in a target
 * document. The transforms are only referenced, so their document must outlive this object.
 */
#include "timestamp/Digest.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "crypto/Certificate.h"
#include "timestamp/TimeStampProtocol.h"
#include "timestamp/XMLTimeStampException.h"
#include "xmlsec/XmlText.h"

using xercesc::DOMDocument;
using xercesc::DOMElement;

Digest::Digest(const std::string& digestAlg, const std::vector<unsigned char>& digest)
    : digestAlg_(digestAlg) {
    // Goes through setDigest, so the length check and the Base64 encoding are the same as for
    // later updates; a wrong length throws out of the constructor.
    setDigest(digest);
}

Digest::Digest(DOMElement* element) {
    const DOMElement* method = findDescendant(element, kXmlDsigNamespace, u"DigestMethod");
    if (method == nullptr) throw XMLTimeStampException("Missing element 'DigestMethod'");
    digestAlg_ = attributeText(method, u"Algorithm");
    if (digestAlg_.empty())
        throw XMLTimeStampException("Element 'DigestMethod' has no 'Algorithm' attribute");

    const DOMElement* value = findDescendant(element, kXmlDsigNamespace, u"DigestValue");
    if (value == nullptr) throw XMLTimeStampException("Missing element 'DigestValue'");
    const std::string text = firstText(value);
    if (text.empty()) throw XMLTimeStampException("Empty element 'DigestValue'");
    setDigest64(text);

    transforms_ = findDescendant(element, kXmlDsigNamespace, u"Transforms");
}

void Digest::setDigest(const std::vector<unsigned char>& digest) {
    if (digest.size() != kLength) throw XMLTimeStampException("Digest is not 20 bytes");
    std::string text;
    Crypto::Certificate::ByteBufferToBase64(digest, text);
    // The members change only after the length check and the encoding have both succeeded, so a
    // throw leaves bytes and text still matching.
    digest_ = digest;
    digest64_.swap(text);
}

void Digest::setDigest64(const std::string& digest64) {
    Crypto::ByteBuffer bytes;
    try {
        Crypto::Certificate::Base64ToByteBuffer(digest64, bytes);
    } catch (...) {
        throw XMLTimeStampException("Cannot decode 'DigestValue' as base64: ");
    }
    // A decoded length other than kLength is replaced by zeros rather than rejected, so getDigest
    // always keeps its fixed size.
    if (bytes.size() != kLength) bytes.assign(kLength, 0);
    digest64_ = digest64;
    digest_.swap(bytes);
}

DOMElement* Digest::toElement(DOMDocument* doc) const {
    DOMElement* element = doc->createElementNS(kTSProtocolNamespace, u"ts:Digest");
    // The "ds" prefix is declared where it is first used, so that the element reads right
    // wherever it is inserted and however it is serialised.
    element->setAttributeNS(xercesc::XMLUni::fgXMLNSURIName, u"xmlns:ds", kXmlDsigNamespace);
    // importNode deep-copies the transforms into doc, since they may belong to another document;
    // they are placed before DigestMethod.
    if (transforms_ != nullptr) element->appendChild(doc->importNode(transforms_, true));

    DOMElement* method = doc->createElementNS(kXmlDsigNamespace, u"ds:DigestMethod");
    // The unqualified attribute takes a null namespace; the converted temporary lives until the
    // statement ends, which is long enough for setAttributeNS.
    method->setAttributeNS(nullptr, u"Algorithm", Utf8ToXml(digestAlg_).c_str());
    element->appendChild(method);

    DOMElement* value = doc->createElementNS(kXmlDsigNamespace, u"ds:DigestValue");
    value->appendChild(doc->createTextNode(Utf8ToXml(digest64_).c_str()));
    element->appendChild(value);
    return element;
}

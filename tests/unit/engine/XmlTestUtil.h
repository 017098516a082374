#pragma once

// Helpers of the engine's XML tests: documents parsed by parseXML, signatures of the
// XML-security library with HMAC keys, and text conversions.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/enc/XSECCryptoKeyHMAC.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/framework/XSECProvider.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "engine/LimitedDOMParser.h"
#include "engine/QvexCode.h"
#include "xmlsec/XmlText.h"

namespace etest {

inline std::string Utf8(const XMLCh* text) { return XmlToUtf8(text); }
inline XmlString Xml(const std::string& text) { return Utf8ToXml(text); }

// A document parsed with parseXML; it lives as long as this object.
struct Parsed {
    std::unique_ptr<LimitedDOMParser> parser = std::make_unique<LimitedDOMParser>();
    _QUORVEX_RESULT result{};
    bool ok = false;

    explicit Parsed(const std::string& input) {
        InitResult(result, false);
        ok = parseXML(*parser, input, result);
    }
    xercesc::DOMDocument* doc() const { return parser->getDocument(); }
    xercesc::DOMElement* root() const { return doc()->getDocumentElement(); }
};

// The bytes getXMLResult makes of `node` (with the default encoding).
inline std::string Serialise(xercesc::DOMNode* node) {
    _QUORVEX_RESULT result{};
    getXMLResult(node, nullptr, result);
    std::string text(result.cXML, static_cast<std::size_t>(result.xmlLength));
    FreeStringX(result.cXML);
    return text;
}

// A signature of the library, released through its provider.
class Signature {
public:
    Signature() : signature_(provider_.newSignature()) {}
    Signature(xercesc::DOMDocument* doc, xercesc::DOMNode* element)
        : signature_(provider_.newSignatureFromDOM(doc, element)) {}
    ~Signature() { provider_.releaseSignature(signature_); }
    Signature(const Signature&) = delete;
    Signature& operator=(const Signature&) = delete;

    DSIGSignature* operator->() const { return signature_; }
    DSIGSignature* get() const { return signature_; }

private:
    XSECProvider provider_;
    DSIGSignature* signature_;
};

// An HMAC key of the installed provider holding `secret`; the signature it is given to
// owns it.
inline XSECCryptoKeyHMAC* HmacKey(const std::string& secret) {
    XSECCryptoKeyHMAC* key = XSECPlatformUtils::g_cryptoProvider->keyHMAC();
    key->setKey(reinterpret_cast<unsigned char*>(const_cast<char*>(secret.data())),
                static_cast<unsigned int>(secret.size()));
    return key;
}

// The first Signature element of the XML-DSig namespace in `doc`, or null.
inline xercesc::DOMElement* FindSignatureElement(xercesc::DOMDocument* doc) {
    xercesc::DOMNodeList* list =
        doc->getElementsByTagNameNS(DSIGConstants::s_unicodeStrURIDSIG, Xml("Signature").c_str());
    return list->getLength() == 0 ? nullptr : static_cast<xercesc::DOMElement*>(list->item(0));
}

// Parses `xml` again and verifies its first signature with the HMAC `secret`, resolving
// "#Id" references by `idAttributeName` and others through `resolver` (may be null).
inline bool VerifyText(const std::string& xml, const std::string& secret,
                       const std::string& idAttributeName, XSECURIResolver* resolver) {
    Parsed parsed("XML:" + xml);
    EXPECT_TRUE(parsed.ok) << xml;
    if (!parsed.ok) return false;
    xercesc::DOMElement* element = FindSignatureElement(parsed.doc());
    EXPECT_NE(element, nullptr) << xml;
    if (element == nullptr) return false;
    Signature signature(parsed.doc(), element);
    signature->registerIdAttributeName(Xml(idAttributeName).c_str());
    signature->setIdByAttributeName(true);
    if (resolver != nullptr) signature->setURIResolver(resolver);
    signature->load();
    signature->setSigningKey(HmacKey(secret));
    return signature->verify();
}

}  // namespace etest

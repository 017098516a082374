#include "engine/DSIGKeyInfoQvex.h"

#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGSignature.hpp>

#include "engine/DocumentIO.h"
#include "xmlsec/XmlText.h"

using xercesc::DOMElement;
using xercesc::DOMNode;

DSIGKeyInfoQvex::DSIGKeyInfoQvex(const XSECEnv* env, DOMNode* x509Data)
    : DSIGKeyInfoX509(env, x509Data) {}

DSIGKeyInfoQvex::~DSIGKeyInfoQvex() = default;

const XSECEnv* DSIGKeyInfoQvex::EnvironmentOf(const DSIGKeyInfo* keyInfo) {
    if (keyInfo == nullptr) return nullptr;
    // Named through this class, the protected member yields a pointer to a member of
    // DSIGKeyInfo, which applies to any KeyInfo object.
    const XSECEnv* DSIGKeyInfo::*env = &DSIGKeyInfoQvex::mp_env;
    return keyInfo->*env;
}

void DSIGKeyInfoQvex::appendX509CertificateWithReference(const XMLCh* base64Certificate,
                                                         DSIGSignature* signature,
                                                         const XMLCh* digestMethod,
                                                         const std::string& idAttributeName) {
    const XmlString id = Utf8ToXml(MakeUuidString());
    const XmlString idName = Utf8ToXml(idAttributeName);

    // The library creates, prefixes, pretty-prints and records the element; it is the last
    // X509Certificate child afterwards.
    appendX509Certificate(base64Certificate);
    DOMElement* certificate = nullptr;
    for (DOMNode* child = mp_keyInfoDOMNode->getLastChild(); child != nullptr;
         child = child->getPreviousSibling()) {
        if (child->getNodeType() != DOMNode::ELEMENT_NODE) continue;
        if (xercesc::XMLString::equals(child->getNamespaceURI(),
                                       DSIGConstants::s_unicodeStrURIDSIG) &&
            xercesc::XMLString::equals(child->getLocalName(), u"X509Certificate")) {
            certificate = static_cast<DOMElement*>(child);
        }
        break;
    }
    if (certificate == nullptr) return;
    certificate->setAttributeNS(nullptr, idName.c_str(), id.c_str());
    // Resolvable by the DOM as well, whatever Id names the signature registered.
    certificate->setIdAttributeNS(nullptr, idName.c_str(), true);

    if (signature != nullptr) {
        const XmlString uri = u"#" + id;
        signature->createReference(uri.c_str(), digestMethod);
    }
}

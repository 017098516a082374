/*
 * Checks one SignatureTimeStamp. Load finds the HashDataInfo and the XMLTimeStamp. VerifySignature
 * locates the token's ds:Signature, serialises it and parses it again into a document of its own.
 * It then allows only same-document references, records their URIs, takes the key from the
 * referenced KeyInfo and verifies. GetTimeStampInfo uses those recorded URIs to accept only a
 * referenced Object, so it must follow a successful VerifySignature. Every failure is a
 * XAdES::Exception code, which the caller stores in the entry's status.
 */
#include "xades/SignatureTimeStamp.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/framework/XSECProvider.hpp>

#include "crypto/mac/CertificateMac.h"
#include "engine/CertFromKeyInfo.h"
#include "engine/DOMTreeErrorReporter.h"
#include "timestamp/TimeStampProtocol.h"
#include "xades/Env.h"
#include "xades/Exception.h"
#include "xades/Iterator.h"
#include "xades/XAdESConstants.h"
#include "xmlsec/XmlHandles.h"

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace XAdES {

namespace {

// The token's text as the DOM serializer writes it (namespace declarations of its
// ancestors that it uses are added by the serializer).
std::string Serialise(DOMElement* element) {
    static const XMLCh kCore[] = u"Core";
    // Uses the DOM Level 3 serializer. Its output carries the namespace declarations the token
    // inherits from its ancestors.
    xercesc::DOMImplementation* implementation =
        xercesc::DOMImplementationRegistry::getDOMImplementation(kCore);
    XmlHandles::Ptr<xercesc::DOMLSSerializer> serializer(implementation->createLSSerializer());
    XmlHandles::Ptr<xercesc::DOMLSOutput> output(implementation->createLSOutput());
    xercesc::MemBufFormatTarget target;
    output->setByteStream(&target);
    // A failed write counts as an unverified token (code 25).
    if (!serializer->write(element, output.get())) throw Exception(Exception::kTokenNotVerified);
    // Takes exactly getLen bytes of the buffer.
    return std::string(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
}

}  // namespace

SignatureTimeStamp::SignatureTimeStamp(Env& env, DOMElement* element)
    : env_(env), element_(element) {}

SignatureTimeStamp::~SignatureTimeStamp() = default;

void SignatureTimeStamp::Load() {
    if (element_ == nullptr || env_.GetDocument() == nullptr ||
        env_.GetSignatureValue() == nullptr) {
        throw Exception(Exception::kInternal, "SignatureTimeStamp::Load");
    }
    // Reset first, so a call that raises leaves all three null.
    hashDataInfo_ = nullptr;
    xmlTimeStamp_ = nullptr;
    timeStampSignature_ = nullptr;

    ChildIterator hashDataInfos(element_, kNamespace, u"HashDataInfo");
    DOMElement* hashDataInfo = hashDataInfos.EnforceFirst();
    if (hashDataInfo == nullptr) throw Exception(Exception::kNoHashDataInfo);
    if (hashDataInfos.Iterate() != nullptr) throw Exception(Exception::kSeveralHashDataInfo);

    // Searches from the HashDataInfo onward among its siblings, so the XMLTimeStamp must follow
    // it.
    SiblingIterator timeStamps(hashDataInfo, kNamespace, u"XMLTimeStamp");
    DOMElement* xmlTimeStamp = timeStamps.EnforceFirst();
    if (xmlTimeStamp == nullptr) throw Exception(Exception::kNoXMLTimeStamp);
    if (timeStamps.Iterate() != nullptr) throw Exception(Exception::kSeveralXMLTimeStamps);

    // Stored only once every check has passed.
    hashDataInfo_ = hashDataInfo;
    xmlTimeStamp_ = xmlTimeStamp;
}

void SignatureTimeStamp::LocateTimeStampSig() {
    // A silent return before Load. VerifySignature then raises 25 because no signature was found.
    if (element_ == nullptr || xmlTimeStamp_ == nullptr) return;
    ChildIterator signatures(xmlTimeStamp_, DSIGConstants::s_unicodeStrURIDSIG, u"Signature");
    DOMElement* signature = signatures.EnforceFirst();
    if (signature == nullptr) throw Exception(Exception::kInvalidStructure);
    timeStampSignature_ = signature;
    // The environment records the token signature as one already checked.
    env_.AddCheckedSignature(signature);
}

bool SignatureTimeStamp::IsReferenced(const XMLCh* id) const {
    // An empty or absent Id is never counted as referenced, even when a URI is just "#".
    if (id == nullptr || *id == 0) return false;
    for (const XmlString& uri : referenceURIs_) {
        // Skips the first character of the URI. "#T1" names id "T1".
        if (!uri.empty() && uri.compare(1, XmlString::npos, id) == 0) return true;
    }
    return false;
}

bool SignatureTimeStamp::VerifySignature() {
    LocateTimeStampSig();
    // Raised outside the try block below. The code 3 from LocateTimeStampSig also reaches the
    // caller unchanged.
    if (timeStampSignature_ == nullptr) throw Exception(Exception::kTokenNotVerified);
    try {
        const std::string text = Serialise(timeStampSignature_);
        DOMTreeErrorReporter reporter;
        // Xerces' SecurityManager puts default limits on entity expansion during the parse.
        xercesc::SecurityManager limits;
        xercesc::XercesDOMParser parser;
        parser.setDoNamespaces(true);
        parser.setCreateEntityReferenceNodes(true);
        // The token comes from the document being verified: nothing outside it is loaded.
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setSecurityManager(&limits);
        parser.setErrorHandler(&reporter);
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()),
                                          text.size(), "QuorvexXADES", false);
        parser.parse(source);
        parser.setErrorHandler(nullptr);
        xercesc::DOMDocument* token = parser.getDocument();
        // A parse with any reported error is treated as an unverified token.
        if (parser.getErrorCount() != 0 || reporter.getSawErrors() || token == nullptr ||
            token->getDocumentElement() == nullptr) {
            throw Exception(Exception::kTokenNotVerified);
        }

        XSECProvider provider;
        XmlHandles::SignaturePtr signature(
            provider.newSignatureFromDOM(token, token->getDocumentElement()),
            XmlHandles::ReleaseSignature{&provider});
        // Without a DTD or schema, the reparsed token declares no ID attributes. "#id" references
        // are therefore resolved by the attribute named "Id".
        signature->registerIdAttributeName(u"Id");
        signature->setIdByAttributeName(true);
        signature->load();

        // Cleared so a repeated call does not keep URIs from an earlier token.
        referenceURIs_.clear();
        DSIGReferenceList* references = signature->getReferenceList();
        const XMLSize_t count = references == nullptr ? 0 : references->getSize();
        for (XMLSize_t i = 0; i < count; ++i) {
            const XMLCh* uri = references->item(i)->getURI();
            // The token comes with the page's document: a URI outside it would make the
            // check read files or reach servers the page names.
            if (uri != nullptr && *uri != 0 && *uri != u'#') {
                throw Exception(Exception::kTokenNotVerified);
            }
            // Null URIs are not recorded, so they can never count as referencing anything.
            if (uri != nullptr) referenceURIs_.emplace_back(uri);
        }

        // Must follow the loop, because the KeyInfo check uses the URIs recorded above. The
        // KeyInfo is read from the original token element, not the reparsed copy.
        LoadCertificate(timeStampSignature_);
        if (!certificate_) return false;
        std::unique_ptr<MacKeyRSA> key = getXSECKeyFromCert(certificate_.get());
        if (!key) return false;
        // The key passes to the signature object.
        signature->setSigningKey(key.release());
        return signature->verify();
    } catch (...) {
        // Whatever stopped the check, the token is not shown to hold.
        throw Exception(Exception::kTokenNotVerified);
    }
}

void SignatureTimeStamp::LoadCertificate(DOMElement* tokenSignature) {
    ChildIterator keyInfos(tokenSignature, DSIGConstants::s_unicodeStrURIDSIG, u"KeyInfo");
    DOMElement* keyInfo = keyInfos.Iterate();
    // Exactly one KeyInfo child, and its Id must be named by a recorded reference URI.
    if (keyInfo == nullptr || keyInfos.Iterate() != nullptr ||
        !IsReferenced(keyInfo->getAttribute(u"Id"))) {
        throw Exception(Exception::kTokenNotVerified);
    }
    certificate_ = getCertFromKeyInfo(keyInfo, false, false);
}

DOMElement* SignatureTimeStamp::GetTimeStampInfo() {
    // Finds the signature if needed. An empty referenceURIs_ still raises 25, so VerifySignature
    // must have run.
    if (timeStampSignature_ == nullptr) LocateTimeStampSig();
    if (referenceURIs_.empty()) throw Exception(Exception::kTokenNotVerified);
    ChildIterator objects(timeStampSignature_, DSIGConstants::s_unicodeStrURIDSIG, u"Object");
    // Only the first Object is considered. Later Objects are never examined.
    DOMElement* object = objects.Iterate();
    if (object == nullptr) throw Exception(Exception::kNoTimeStampInfo);
    if (!IsReferenced(object->getAttribute(u"Id"))) {
        throw Exception(Exception::kTokenObjectNotReferenced);
    }
    ChildIterator infos(object, kTSProtocolNamespace, u"TimeStampInfo");
    DOMElement* info = infos.EnforceFirst();
    if (info == nullptr) throw Exception(Exception::kNoTimeStampInfo);
    return info;
}

}  // namespace XAdES

/*
 * Reads a ds:Signature as a XAdES signature and checks its signature timestamps against it. The
 * constructor sets the environment's XML-DSig prefix. LoadStructure stores the one SignatureValue
 * in the environment and finds the single referenced QualifyingProperties. CalculateDigest then
 * hashes that stored value. Verify runs these steps in that order and then builds one TSInfo for
 * each SignatureTimeStamp. It compares the base64 SHA-1 of the canonical SignatureValue with the
 * digest text each token states.
 */
#include "xades/Signature.h"

#include <xercesc/dom/DOM.hpp>
#include <xsec/canon/XSECC14n20010315.hpp>
#include <xsec/dsig/DSIGConstants.hpp>

#include "crypto/Certificate.h"
#include "crypto/Platform.h"
#include "timestamp/XMLTimeStampException.h"
#include "xades/Env.h"
#include "xades/Exception.h"
#include "xades/Iterator.h"
#include "xades/XAdESConstants.h"
#include "xmlsec/XmlText.h"

using xercesc::DOMElement;

namespace XAdES {

Signature::Signature(Env& env, DOMElement* element) : env_(env), element_(element) {
    // Always taken, also when empty: a prefix left from the previous signature would
    // name the wrong namespace declaration for this one.
    const XMLCh* prefix = element_ == nullptr ? nullptr : element_->getPrefix();
    // A prefix "ds" is stored as "ds:". CalculateDigest strips the colon again to name the xmlns
    // attribute.
    env_.SetDSigPrefix(prefix == nullptr || *prefix == 0 ? std::string() : XmlToUtf8(prefix) + ":");
}

Signature::~Signature() = default;

void Signature::LocateSignatureValue() {
    // Two Iterate calls decide the count. The first finds the element, and a non-null second one
    // means a duplicate.
    ChildIterator values(element_, DSIGConstants::s_unicodeStrURIDSIG, u"SignatureValue");
    DOMElement* value = values.Iterate();
    if (value == nullptr) throw Exception(Exception::kNoSignatureValue);
    if (values.Iterate() != nullptr) throw Exception(Exception::kSeveralSignatureValues);
    env_.SetSignatureValue(value);
}

void Signature::LocateQProperties() {
    // Cleared first, so a call that raises leaves no element from an earlier call.
    qualifyingProperties_ = nullptr;
    // Read before the Objects are walked, because every Target is compared with it.
    signatureId_ = element_ == nullptr ? std::string() : XmlToUtf8(element_->getAttribute(u"Id"));

    DOMElement* first = nullptr;
    int count = 0;
    ChildIterator objects(element_, DSIGConstants::s_unicodeStrURIDSIG, u"Object");
    for (DOMElement* object = objects.Iterate(); object != nullptr; object = objects.Iterate()) {
        ChildIterator properties(object, kNamespace, u"QualifyingProperties");
        DOMElement* found = properties.EnforceFirst();
        // An Object whose first element is not a single QualifyingProperties is skipped rather
        // than raising.
        if (found == nullptr || properties.Iterate() != nullptr) continue;
        const std::string target = XmlToUtf8(found->getAttribute(u"Target"));
        // The first character of Target is dropped before comparing. Target "#S1" matches Id "S1".
        // Target "#" against an absent Id compares "" with "" and matches.
        if (target.empty() || target.substr(1) != signatureId_) {
            throw Exception(Exception::kInvalidStructure, kInvalidStructureMessage);
        }
        // Only the first match is kept. The loop still checks every Target, so a bad Target raises
        // code 3 even when a duplicate also exists.
        if (count++ == 0) first = found;
    }
    if (count > 1) throw Exception(Exception::kInvalidStructure, kInvalidStructureMessage);
    if (first == nullptr) throw Exception(Exception::kNotXAdES);
    qualifyingProperties_ = first;
}

void Signature::LoadStructure() {
    if (env_.GetDocument() == nullptr) throw Exception(Exception::kInternal, "Signature::Verify");
    LocateSignatureValue();
    LocateQProperties();
    // Replaces any QualifyingProps from an earlier call. Load(false) reads without creating
    // elements.
    qualifyingProps_ = std::make_unique<QualifyingProps>(env_, qualifyingProperties_);
    qualifyingProps_->Load(false);
}

std::vector<unsigned char> Signature::CalculateDigest() {
    DOMElement* value = env_.GetSignatureValue();
    if (value == nullptr || env_.GetDocument() == nullptr) {
        throw Exception(Exception::kInternal, "Signature::CalculateDigest");
    }
    // The hash is made once and kept for later calls. Reset below clears its earlier data.
    if (!hash_) {
        Crypto::Platform* platform = env_.GetCryptoPlatform();
        if (platform != nullptr) hash_.reset(platform->CreateHash(Crypto::Hash::SHA1));
    }
    if (!hash_) throw Exception(Exception::kInternal);

    // A SignatureValue canonicalised on its own must carry the XML-DSig namespace that the
    // token's issuer saw declared on it.
    static const XMLCh kXmlnsNamespace[] = u"http://www.w3.org/2000/xmlns/";
    const std::string& prefix = env_.GetDSigPrefix();
    // "ds:" becomes "ds", and "" stays "".
    const std::string bare = prefix.empty() ? std::string() : prefix.substr(0, prefix.size() - 1);
    const XmlString localName = Utf8ToXml(bare.empty() ? "xmlns" : bare);
    // With bare "ds", localName is "ds" and qualifiedName is "xmlns:ds". Without a prefix, both
    // are "xmlns", which declares the default namespace.
    const XmlString qualifiedName = Utf8ToXml(bare.empty() ? "xmlns" : "xmlns:" + bare);
    const XMLCh* declared = value->getAttributeNS(kXmlnsNamespace, localName.c_str());
    // An empty declaration counts as absent and is overwritten with the XML-DSig URI.
    const bool added = declared == nullptr || *declared == 0;
    if (added) {
        value->setAttributeNS(kXmlnsNamespace, qualifiedName.c_str(),
                              DSIGConstants::s_unicodeStrURIDSIG);
    }
    // Taken off again on every path: verification leaves the document as it was.
    struct Restore {
        DOMElement* element;
        const XMLCh* localName;
        bool added;
        // The destructor also runs when canonicalisation throws. localName points into the
        // XmlString declared above, which outlives this object.
        ~Restore() {
            if (added) element->removeAttributeNS(kXmlnsNamespace, localName);
        }
    } restore{value, localName.c_str(), added};

    // Canonicalises only the subtree of the SignatureValue within its document.
    XSECC14n20010315 canonicaliser(env_.GetDocument(), value);
    hash_->Reset();
    unsigned char buffer[512];
    // Feeds 512-byte chunks until the canonicaliser returns 0.
    for (XMLSize_t read = canonicaliser.outputBuffer(buffer, sizeof buffer); read != 0;
         read = canonicaliser.outputBuffer(buffer, sizeof buffer)) {
        hash_->FeedData(buffer, static_cast<unsigned int>(read));
    }
    return hash_->GetData();
}

bool Signature::Verify(TSInfoList& list) {
    LoadStructure();
    const std::vector<unsigned char> digest = CalculateDigest();
    // SHA-1 yields exactly 20 bytes. Any other length means the platform hash was not SHA-1.
    if (digest.size() != 20) throw Exception(Exception::kBadDigestLength);
    std::string digest64;
    // Base64 text, because each token's digest is kept as the string it contains. The match is
    // plain string equality.
    Crypto::Certificate::ByteBufferToBase64(digest, digest64);

    bool allHold = true;
    ChildIterator timeStamps(qualifyingProps_->GetUnsignedSignatureProperties(), kNamespace,
                             u"SignatureTimeStamp");
    for (DOMElement* element = timeStamps.Iterate(); element != nullptr;
         element = timeStamps.Iterate()) {
        TSInfo info;
        try {
            SignatureTimeStamp timeStamp(env_, element);
            timeStamp.Load();
            const bool verified = timeStamp.VerifySignature();
            info.tsaCertificate = timeStamp.GetCertificate();
            // An unverified token still has its TimeStampInfo read, so its entry reports what the
            // token states.
            if (!verified) info.status = Exception::kTokenNotVerified;
            DOMElement* tsElement = timeStamp.GetTimeStampInfo();
            try {
                info.FillFromTSElement(tsElement);
            } catch (const XMLTimeStampException&) {
                info.status = kStatusUnreadableInfo;
            }
        } catch (const Exception& e) {
            info.status = e.Code();
            list.Add(info);
            allHold = false;
            continue;
        }
        info.signatureId = signatureId_;
        // The digest is compared only for tokens that passed so far. Entries with status 25 or 31
        // keep digestMatches false.
        if (info.status == 0) {
            info.digestMatches = info.digest == digest64;
            if (!info.digestMatches) info.status = kStatusDigestMismatch;
        }
        if (info.status != 0) allHold = false;
        list.Add(info);
    }
    return allHold;
}

}  // namespace XAdES

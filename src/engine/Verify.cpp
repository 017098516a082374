// verifyX: the loop over the signatures of a document, the key each is checked with, the
// entries it reports and the mapping of every failure to its result code.
#include "engine/Verify.h"

#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/dsig/DSIGTransformList.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/enc/XSECCryptoKeyHMAC.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/enc/XSECKeyInfoResolverDefault.hpp>
#include <xsec/framework/XSECDefs.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/framework/XSECProvider.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "crypto/mac/CertificateMac.h"
#include "dialogs/HMACDlg.h"
#include "dialogs/StatusDlg.h"
#include "engine/CertFromKeyInfo.h"
#include "engine/LimitedDOMParser.h"
#include "engine/QvexCertInfo.h"
#include "engine/QvexCode.h"
#include "engine/StreamedDocument.h"
#include "engine/XPathRuntime.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"
#include "support/OpenSslHandles.h"
#include "timestamp/DateTime.h"
#include "timestamp/TimeStampProtocol.h"
#include "xades/Env.h"
#include "xades/Exception.h"
#include "xades/Signature.h"
#include "xades/TSInfo.h"
#include "xmlsec/Base64TextTransform.h"
#include "xmlsec/CanonicalTransform.h"  // also the library's C14n transform (its header has no guard)
#include "xmlsec/HmacAlgorithmHandler.h"
#include "xmlsec/QvexURIResolver.h"
#include "xmlsec/StreamedReferenceTransform.h"  // also the library's envelope transform (no guard)
#include "xmlsec/TransformParts.h"
#include "xmlsec/XSECURIResolverGeneric.h"
#include "xmlsec/XmlHandles.h"
#include "xmlsec/XmlText.h"

using xercesc::DOMElement;

namespace {

// The sixth signature is the last one a run verifies.
constexpr int kLastSignatureIndex = 5;
const char kTimeStampTokenId[] = "TimeStampToken";

// A key text that is wiped from memory when it goes.
struct Secret {
    std::string text;
    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { Wipe(); }
    void Wipe() {
        OPENSSL_cleanse(text.data(), text.size());
        text.clear();
    }
};

struct TimestampTexts {
    std::string policy;
    std::string digest;
    std::string digestAlgorithm;
    std::string creationTime;
    std::string serialNumber;
    std::string nonce;
};

DOMElement* AsElement(xercesc::DOMNode* node) {
    return node && node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE
               ? static_cast<DOMElement*>(node)
               : nullptr;
}

// What a timestamp token's first Object says about the time it was made.
TimestampTexts ReadTimestamp(DOMElement* signature) {
    TimestampTexts t;
    DOMElement* object = findDescendant(signature, kXmlDsigNamespace, u"Object");
    if (!object) return t;
    t.policy = attributeText(AsElement(findTSNode(object, "Policy")), u"id");
    t.digest = firstText(findDescendant(object, kXmlDsigNamespace, u"DigestValue"));
    t.digestAlgorithm =
        attributeText(findDescendant(object, kXmlDsigNamespace, u"DigestMethod"), u"Algorithm");
    t.creationTime = DateTime::toString(firstText(findTSNode(object, "CreationTime")));
    t.serialNumber = firstText(findTSNode(object, "SerialNumber"));
    t.nonce = firstText(findTSNode(object, "Nonce"));
    return t;
}

bool IsHmacSignature(DOMElement* signature) {
    DOMElement* method = findDescendant(signature, kXmlDsigNamespace, u"SignatureMethod");
    return method && method->hasAttribute(u"Algorithm") &&
           HmacAlgorithmHandler::IsHmacMethod(method->getAttribute(u"Algorithm"));
}

// Base64TextTransform reads the text of the element "#Id" selects without the library's
// XPath over the whole document. The list cannot exchange an item in place, so a
// list of Base64, envelope and canonicalisation transforms is made anew in the same order;
// other lists are left as they are.
void UseTextBase64(DSIGSignature* signature) {
    enum Kind { kBase64, kEnvelope, kC14n };
    DSIGReferenceList* references = signature->getReferenceList();
    for (DSIGReferenceList::size_type r = 0; references && r < references->getSize(); ++r) {
        DSIGTransformList* list = references->item(r)->getTransforms();
        if (!list) continue;
        std::vector<std::pair<Kind, xercesc::DOMNode*>> items;
        const XSECEnv* env = nullptr;
        bool base64 = false;
        bool known = true;
        for (DSIGTransformList::size_type t = 0; t < list->getSize(); ++t) {
            DSIGTransform* transform = list->item(t);
            env = TransformParts::Env(transform);
            if (dynamic_cast<Base64TextTransform*>(transform)) {
                known = false;
            } else if (dynamic_cast<DSIGTransformBase64*>(transform)) {
                base64 = true;
                items.emplace_back(kBase64, TransformParts::Node(transform));
            } else if (dynamic_cast<DSIGTransformEnvelope*>(transform)) {
                items.emplace_back(kEnvelope, TransformParts::Node(transform));
            } else if (dynamic_cast<DSIGTransformC14n*>(transform)) {
                items.emplace_back(kC14n, TransformParts::Node(transform));
            } else {
                known = false;
            }
        }
        if (!base64 || !known) continue;
        TransformParts::Clear(list);
        for (const auto& [kind, node] : items) {
            std::unique_ptr<DSIGTransform> made;
            if (kind == kBase64)
                made = std::make_unique<Base64TextTransform>(env, node);
            else if (kind == kEnvelope)
                made = std::make_unique<DSIGTransformEnvelope>(env, node);
            else
                made = std::make_unique<DSIGTransformC14n>(env, node);
            made->load();
            list->addTransform(made.release());
        }
    }
}

// The public key of `certificate` itself. A key the KeyInfo carries besides the
// certificate must never decide: the entry would name a signer who did not sign.
std::unique_ptr<XSECCryptoKey> KeyFromCertificate(Crypto::CertificateMac* certificate) {
    if (std::unique_ptr<MacKeyRSA> rsa = getXSECKeyFromCert(certificate)) return rsa;
    std::vector<unsigned char> der;
    if (!certificate->OutputDER(der) || der.empty()) return nullptr;
    const unsigned char* at = der.data();
    const OpenSsl::X509Ptr x509(d2i_X509(nullptr, &at, static_cast<long>(der.size())));
    if (!x509) return nullptr;
    unsigned char* spki = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x509.get()), &spki);
    if (length <= 0) return nullptr;
    const OpenSsl::OpenSslBytes guard(spki);
    return std::unique_ptr<XSECCryptoKey>(XSECPlatformUtils::g_cryptoProvider->keyDER(
        reinterpret_cast<const char*>(spki), static_cast<unsigned long>(length), false));
}

// Whether the key of `certificate` verifies the SignedInfo of `signature` (references not
// checked); the signature's key is set by the caller afterwards.
bool SignedInfoVerifiesWith(DSIGSignature* signature, Crypto::CertificateMac& certificate) {
    std::unique_ptr<XSECCryptoKey> key = KeyFromCertificate(&certificate);
    if (!key) return false;
    signature->setSigningKey(key.release());
    try {
        return signature->verifySignatureOnly();
    } catch (const XSECException&) {
    } catch (const XSECCryptoException&) {
    }
    return false;
}

// What one call shares across its signatures.
struct VerifyRun {
    VerifyRun(const _QUORVEX_PROP& p, _QUORVEX_RESULT& r, std::string id, bool s)
        : prop(p), result(r), idAttribute(std::move(id)), stream(s) {
        // Before any signature is loaded: RetrievalMethod is resolved while loading, and the
        // library's own resolver would fetch any URL by any means.
        provider.setDefaultURIResolver(&urlResolver);
    }
    VerifyRun(const VerifyRun&) = delete;
    VerifyRun& operator=(const VerifyRun&) = delete;

    bool Has(int32_t bits) const { return isOutputType(prop.outputType, bits); }

    const _QUORVEX_PROP& prop;
    _QUORVEX_RESULT& result;
    std::string idAttribute;
    bool stream;
    xercesc::DOMDocument* document = nullptr;
    // The canonical bytes of the streamed document's one reference; null on the DOM way.
    const std::string* canonical = nullptr;
    StatusDlgMac status;
    std::unique_ptr<HMACDlgMac> hmacDialog;
    Secret hmacKey;  // the page's or the one entered, for every HMAC signature of the call
    bool hmacKnown = false;
    bool lastWasHmac = false;
    XSECProvider provider;
    QvexURIResolver urlResolver;
    XSECURIResolverGeneric fileResolver;
    XSECURIResolver* resolver = &urlResolver;
    XSECKeyInfoResolverDefault keyInfoResolver;
    // Timestamp tokens already checked as XAdES-T timestamps of this run.
    XAdES::Env xades;
    // How often each Id value occurs in the document, counted on first need.
    std::unordered_map<std::u16string, int> idCounts;
    bool idsCounted = false;
};

// The HMAC key of the call; false (with -43 stored) when the user entered none.
bool HmacKey(VerifyRun& run) {
    if (run.hmacKnown) return true;
    run.hmacKey.text = RecordText(run.prop.cHmacPassword);
    if (run.hmacKey.text.empty()) {
        QLOG("verifyX", "HMAC password not specified, showing dialog");
        if (!run.hmacDialog) run.hmacDialog = std::make_unique<HMACDlgMac>();
        run.hmacKey.text =
            run.hmacDialog->ShowDialog(HMACDlg::kModeVerify, run.prop.outputType, nullptr);
        if (run.hmacKey.text.empty()) {
            QLOG("verifyX", "User entered empty HMAC value");
            SetErrorCode(run.result, QVEX_RESULT_HMAC_EMPTY, QVEX_MSG_HMAC_EMPTY, run.prop.lang);
            return false;
        }
    }
    run.hmacKnown = true;
    return true;
}

void ReportHmac(_QUORVEX_RESULT& result, bool valid) {
    if (result.infoCount >= kQvexResultEntries) return;
    QvexCertInfo::StringToField(valid ? "XX1X" : "XX0X", result.certInfo[result.infoCount].status);
    ++result.infoCount;
}

// The element after `element` in document order, or null after the last.
DOMElement* NextElement(DOMElement* element) {
    if (DOMElement* child = element->getFirstElementChild()) return child;
    for (; element != nullptr; element = AsElement(element->getParentNode())) {
        if (DOMElement* sibling = element->getNextElementSibling()) return sibling;
    }
    return nullptr;
}

// Counts the values of every attribute a "#Id" reference can resolve to: attributes of
// type ID and those named like the ones the signature library searches ("Id", "id" and the
// page's Id attribute name), with or without a prefix.
void CountIds(VerifyRun& run) {
    if (run.idsCounted) return;
    run.idsCounted = true;
    const XmlString pageName = Utf8ToXml(run.idAttribute);
    const std::u16string names[] = {u"Id", u"id", std::u16string(pageName.c_str())};
    for (DOMElement* element = run.document->getDocumentElement(); element != nullptr;
         element = NextElement(element)) {
        xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
        for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
            auto* attribute = static_cast<xercesc::DOMAttr*>(attributes->item(i));
            const XMLCh* local = attribute->getLocalName();
            const std::u16string name(local ? local : attribute->getName());
            const bool named =
                std::find(std::begin(names), std::end(names), name) != std::end(names);
            if (named || attribute->isId()) ++run.idCounts[attribute->getValue()];
        }
    }
}

// The Id a same-document reference names ("#Id" or "#xpointer(id('Id'))"), or "" for the
// whole document and for URIs outside it.
std::u16string ReferencedId(const XMLCh* uri) {
    if (uri == nullptr || uri[0] != u'#') return std::u16string();
    std::u16string id(uri + 1);
    const std::u16string open = u"xpointer(id(";
    if (id.compare(0, open.size(), open) == 0 && id.size() >= open.size() + 4) {
        id = id.substr(open.size() + 1, id.size() - open.size() - 4);
    } else if (id.compare(0, 9, u"xpointer(") == 0) {
        return std::u16string();
    }
    return id;
}

// Whether a reference names an Id that occurs more than once: the library digests the
// first, a page may read another ("signature wrapping").
bool UsesAmbiguousId(VerifyRun& run, const DSIGReferenceList& references) {
    for (DSIGReferenceList::size_type r = 0; r < references.getSize(); ++r) {
        const std::u16string id = ReferencedId(references.item(r)->getURI());
        if (id.empty()) continue;
        CountIds(run);
        const auto found = run.idCounts.find(id);
        if (found != run.idCounts.end() && found->second > 1) return true;
    }
    return false;
}

void AppendJsonText(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// The URIs of `references` as a JSON array that fits a result entry (see QvexRecords.h).
std::string ReferenceUrisJson(const DSIGReferenceList* references) {
    static const char kCut[] = "\"...\"";
    // Room for a last ',', the cut mark, ']' and the NUL.
    const std::size_t room = kQvexReferenceURIsSize - sizeof kCut - 2;
    std::string json = "[";
    for (DSIGReferenceList::size_type r = 0; references && r < references->getSize(); ++r) {
        std::string item;
        const XMLCh* uri = references->item(r)->getURI();
        if (uri)
            AppendJsonText(item, XmlToUtf8(uri));
        else
            item = "null";
        if (r > 0) json += ',';
        if (json.size() + item.size() > room) {
            json += kCut;
            break;
        }
        json += item;
    }
    return json + "]";
}

// Verifies one signature element and reports it; false when the run must stop (the error
// is stored). Raises the libraries' exceptions.
bool VerifyOne(VerifyRun& run, DOMElement* element) {
    TimestampTexts timestamp;
    const std::string label = attributeText(element, u"Id");
    if (label == kTimeStampTokenId) {
        QLOG("verifyX", "It's a timestamp");
        QLOG("verifyX", "Extracting time-stamp data");
        timestamp = ReadTimestamp(element);
    }
    XmlHandles::SignaturePtr signature(run.provider.newSignatureFromDOM(run.document, element),
                                       XmlHandles::ReleaseSignature{&run.provider});
    const XmlString id = Utf8ToXml(run.idAttribute);
    signature->deregisterIdAttributeName(id.c_str());
    signature->registerIdAttributeName(id.c_str());
    // xml:id is an ID by definition, whatever the page names.
    signature->registerIdAttributeNameNS(xercesc::XMLUni::fgXMLURIName, u"id");
    signature->setIdByAttributeName(true);
    signature->setKeyInfoResolver(&run.keyInfoResolver);
    QLOG("verifyX", "Loading the signature");
    signature->load();
    UseTextBase64(signature.get());
    const DSIGReferenceList* references = signature->getReferenceList();
    const std::string uris = ReferenceUrisJson(references);
    // A signature over nothing holds whatever the document says; one whose Id is taken
    // twice does not say which element it covers.
    int refusal = 0;
    if (references == nullptr || references->getSize() == 0)
        refusal = QVEX_MSG_VERIFY_WITHOUT_REFERENCES;
    else if (UsesAmbiguousId(run, *references))
        refusal = QVEX_MSG_AMBIGUOUS_REFERENCE_ID;
    // The library's enveloped transform walks a node set of the whole document; this one
    // digests the same bytes without it and puts the signature back afterwards. A streamed
    // document's reference digests the bytes made while streaming.
    if (run.canonical)
        StreamedReferenceTransform::UseFor(signature.get(), *run.canonical);
    else
        CanonicalTransform::UseFor(signature.get());
    QLOG("verifyX", "Retrieving the signature method");
    const bool hmac = IsHmacSignature(element);
    std::unique_ptr<Crypto::CertificateMac> certificate;
    if (!hmac) {
        QLOG("verifyX", "Certificate was used when signing");
        QLOG("verifyX", "Retrieving the KeyInfo node");
        DOMElement* keyInfo = findDescendant(element, kXmlDsigNamespace, u"KeyInfo");
        QLOG("verifyX", "Retrieving a certificate from the keyinfo");
        certificate = getCertFromKeyInfo(keyInfo, false, false, [&](Crypto::CertificateMac& c) {
            return SignedInfoVerifiesWith(signature.get(), c);
        });
        if (!certificate) {
            SetErrorCode(run.result, QVEX_RESULT_SIGNER_NOT_FOUND, QVEX_MSG_SIGNER_NOT_FOUND,
                         run.prop.lang);
            return false;
        }
        if (run.Has(QVEX_OPTION_CHECK_CRL)) cacheCrlsFromKeyInfo(keyInfo, *certificate);
        certificate->Validate(run.Has(QVEX_OPTION_CHECK_CRL));
        std::unique_ptr<XSECCryptoKey> key = KeyFromCertificate(certificate.get());
        if (!key)
            throw XSECCryptoException(XSECCryptoException::GeneralError,
                                      "The signer's certificate holds no usable public key");
        signature->setSigningKey(key.release());
    } else {
        QLOG("verifyX", "The signature is HMAC signed");
        HmacAlgorithmHandler::CheckLengthElement(
            findDescendant(element, kXmlDsigNamespace, u"SignatureMethod"));
        if (!HmacKey(run)) return false;
        std::unique_ptr<XSECCryptoKeyHMAC> key(XSECPlatformUtils::g_cryptoProvider->keyHMAC());
        key->setKey(reinterpret_cast<unsigned char*>(run.hmacKey.text.data()),
                    static_cast<unsigned int>(run.hmacKey.text.size()));
        signature->setSigningKey(key.release());
    }
    if (run.Has(QVEX_OPTION_URI_FROM_REFERENCES)) {
        const std::string file = RecordText(run.prop.cReferences);
        if (file.empty()) {
            SetErrorCode(run.result, QVEX_RESULT_NO_REFERENCES,
                         "QVEX_OPTION_URI_FROM_REFERENCES is set and references property is "
                         "empty.");
            return false;
        }
        run.fileResolver.setBaseURI(Utf8ToXml(file).c_str());
        run.resolver = &run.fileResolver;
    }
    QLOG("verifyX", "Verifying the XML signature");
    run.urlResolver.ForgetUri();
    signature->setURIResolver(run.resolver);
    run.lastWasHmac = hmac;
    const bool valid = refusal == 0 && signature->verify();
    if (refusal != 0) {
        QLOG("verifyX", "Signature refused without verifying it");
        SetErrorCode(run.result, QVEX_RESULT_SIGNATURE_INVALID, refusal, run.prop.lang);
    } else if (valid) {
        QLOG("verifyX", "Signature valid");
    } else {
        QLOG("verifyX", "Signature INVALID !");
        SetErrorCode(run.result, QVEX_RESULT_SIGNATURE_INVALID, XmlToUtf8(signature->getErrMsgs()));
    }
    const Crypto::CryptoStatus outcome = valid ? Crypto::Valid : Crypto::Invalid;
    const int entry = run.result.infoCount;
    if (entry < kQvexResultEntries)
        QvexCertInfo::StringToField(uris, run.result.referenceURIs[entry]);
    if (hmac) {
        ReportHmac(run.result, valid);
        return true;
    }
    QvexCertInfo::PopulateResult(run.result, certificate.get(), outcome, timestamp.policy,
                                 timestamp.digest, timestamp.digestAlgorithm,
                                 timestamp.creationTime, timestamp.serialNumber, timestamp.nonce,
                                 run.prop.outputType);
    if (run.Has(QVEX_OPTION_SHOW_STATUS))
        run.status.AddSignature(label, outcome, std::move(certificate), timestamp.digest,
                                timestamp.digestAlgorithm, timestamp.creationTime,
                                timestamp.serialNumber, timestamp.policy);
    return true;
}

constexpr char kDsaSha1Uri[] = "http://www.w3.org/2000/09/xmldsig#dsa-sha1";

// The outcome an XAdES-T timestamp's status stands for.
Crypto::CryptoStatus TimeStampOutcome(int status) {
    if (status == 0) return Crypto::Valid;
    return status == XAdES::Exception::kTokenNotVerified ? Crypto::Invalid : Crypto::Unknown;
}

// Reports the XAdES-T signature timestamps of `element` as further entries. A signature
// without them reports nothing; nothing here stops the run.
void ReportXAdEST(VerifyRun& run, DOMElement* element) {
    XAdES::TSInfoList list;
    try {
        XAdES::Signature signature(run.xades, element);
        signature.Verify(list);
    } catch (const XAdES::Exception& e) {
        const int code = e.Code();
        if (code == XAdES::Exception::kNoUnsignedProperties ||
            code == XAdES::Exception::kNoUnsignedSignatureProperties ||
            code == XAdES::Exception::kNoSignatureTimeStamp ||
            code == XAdES::Exception::kNotXAdES) {
            return;
        }
        QLOG("verifyX", "XAdES-T structure error %d", code);
    } catch (...) {
        QLOG("verifyX", "XAdES-T check failed with an unexpected exception");
        return;
    }
    for (const XAdES::TSInfo* info = list.Get(); info != nullptr; info = list.Get()) {
        std::unique_ptr<Crypto::CertificateMac> certificate;
        if (info->tsaCertificate) {
            certificate = std::make_unique<Crypto::CertificateMac>(*info->tsaCertificate);
            certificate->Validate(run.Has(QVEX_OPTION_CHECK_CRL));
        }
        const Crypto::CryptoStatus outcome = TimeStampOutcome(info->status);
        const int before = run.result.infoCount;
        QvexCertInfo::PopulateResult(
            run.result, certificate.get(), outcome, "XAdES-T;" + info->policy, info->digest,
            kDsaSha1Uri, info->creationTime, info->serialNumber, info->nonce, run.prop.outputType);
        if (info->status != 0) {
            // Written directly: a failed timestamp replaces whatever code came before.
            const int16_t code = static_cast<int16_t>(-100 - info->status);
            run.result.error = code;
            if (run.result.infoCount > before) run.result.certInfo[before].error = code;
        }
        if (run.Has(QVEX_OPTION_SHOW_STATUS)) {
            run.status.AddSignature("XAdES-T -> [" + info->signatureId + "]", outcome,
                                    std::move(certificate), info->digest, kDsaSha1Uri,
                                    info->creationTime, info->serialNumber, info->policy);
        }
    }
}

// A reference the URL streams could not read (a relative URI, a host that does not answer):
// the message names it.
void ReportUnreadable(VerifyRun& run) {
    std::string uri = run.urlResolver.LastUri();
    // The references file stands for every reference; its failures are named the same way.
    if (uri.empty() && run.resolver == &run.fileResolver) uri = RecordText(run.prop.cReferences);
    if (uri.empty()) {
        SetErrorCode(run.result, QVEX_RESULT_UNCLASSIFIED, "");
        return;
    }
    std::string text = MsgLoaderFile::Instance()->Message(QVEX_MSG_REFERENCE_UNREADABLE);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, uri);
    SetErrorCode(run.result, QVEX_RESULT_REFERENCE_UNREADABLE, text);
}

#ifndef XSEC_HAVE_XPATH
#error "XML-Security-C without XPath: build it with scripts/xml-security-c"
#endif
#ifdef XSEC_HAVE_XSLT
#error "XML-Security-C with XSLT: a stylesheet would run what the document's author wrote"
#endif

// The library, built without XSLT, refuses every XSLT transform it meets (a reference, a
// Manifest, a RetrievalMethod) with this exception.
bool IsXsltRefusal(const XSECException& e) {
    return e.getType() == XSECException::UnsupportedFunction &&
           XmlToUtf8(e.getMsg()).compare(0, 5, "XSLT ") == 0;
}

// VerifyOne with the exceptions of one signature turned into the result's code.
bool VerifyGuarded(VerifyRun& run, DOMElement* element) {
    try {
        return VerifyOne(run, element);
    } catch (const XSECException& e) {
        const std::string message = XmlToUtf8(e.getMsg());
        QLOG("verifyX", "verifyX exception - %s", message.c_str());
        if (IsXsltRefusal(e))
            SetErrorCode(run.result, QVEX_RESULT_XSLT_REFUSED, QVEX_MSG_XSLT_REFUSED,
                         run.prop.lang);
        else
            SetErrorCode(run.result, QVEX_RESULT_SIGNATURE_LIBRARY, message);
    } catch (const XSECCryptoException& e) {
        QLOG("verifyX", "verifyX exception - %s", e.getMsg());
        SetErrorCode(run.result, QVEX_RESULT_SIGNATURE_LIBRARY, e.getMsg());
    } catch (const xercesc::XMLException& e) {
        QLOG("verifyX", "XML library exception - %s", XmlToUtf8(e.getMessage()).c_str());
        ReportUnreadable(run);
    } catch (const std::exception& e) {
        QLOG("verifyX", "signX - exception %s, cause %s", typeid(e).name(), e.what());
        SetErrorCode(run.result, QVEX_RESULT_UNCLASSIFIED, "");
    } catch (...) {
        QLOG("verifyX", "verifyX - Unknown exception Level 0");
        SetErrorCode(run.result, QVEX_RESULT_UNCLASSIFIED, "");
    }
    return false;
}

// The signature elements to verify, in document order, from those the parser noted.
std::vector<DOMElement*> SignatureElements(const LimitedDOMParser& parser,
                                           const std::string& sigId) {
    const std::vector<DOMElement*>& all = parser.NotedElements();
    if (sigId.empty()) return all;
    for (DOMElement* element : all) {
        if (attributeText(element, u"Id") == sigId) return {element};
    }
    return {};
}

// Reads a local or inline document whose one signature (with the Id `sigId`, when given)
// covers it whole, in one streaming pass; false for any other, which the DOM way then reads.
bool ReadStreamed(StreamedDocument& streamed, const std::string& input, const std::string& sigId) {
    std::size_t bytes = 0;
    const std::unique_ptr<xercesc::InputSource> source = DocumentSource(input, bytes, false);
    return source && streamed.Read(*source, bytes) &&
           (sigId.empty() ||
            attributeText(streamed.SmallDocument()->getDocumentElement(), u"Id") == sigId);
}

void Run(VerifyRun& run) {
    QLOG("verifyX", "Initializing status dialog");
    QLOG("verifyX", "Unwinding parameters");
    if (run.Has(QVEX_OPTION_CERT_REFERENCE)) QLOG("verifyX", "Enabling schema validation");
    QLOG("verifyX", "Initializing the DOM parser");
    LimitedDOMParser parser;
    parser.NoteElements(kXmlDsigNamespace, u"Signature");
    QLOG("verifyX", "Parsing the input file");
    const std::string input = RecordText(run.prop.cXMLFiles);
    const std::string sigId = RecordText(run.prop.cSigId);
    StreamedDocument streamed;
    std::vector<DOMElement*> signatures;
    if (run.stream && ReadStreamed(streamed, input, sigId)) {
        QLOG("parseXML", "Entering parseXML...");  // as the DOM way's parse: the same log
        run.document = streamed.SmallDocument();
        run.canonical = &streamed.Canonical();
        signatures.push_back(run.document->getDocumentElement());
    } else {
        if (!parseXML(parser, input, run.result)) return;
        run.document = parser.getDocument();
        signatures = SignatureElements(parser, sigId);
    }
    QLOG("verifyX", "Retrieving the document DOM");
    run.xades.SetDocument(run.document);
    XPathRuntime::Require();
    QLOG("verifyX", "Enumerating signature nodes");
    if (signatures.empty()) {
        QLOG("verifyX", "No signature nodes found !");
        SetErrorCode(run.result, QVEX_RESULT_NO_SIGNATURE, QVEX_MSG_NO_SIGNATURE, run.prop.lang);
        return;
    }
    QLOG("verifyX", "Looping through all signature nodes");
    QLOG("verifyX", "Initializing HMAC dialog if necessary");
    QLOG("verifyX", "Constructing URI resolver, provider and KeyInfo resolver");
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        if (run.xades.IsElementInStack(signatures[i])) {
            QLOG("verifyX", "ds:Signature element already checked by XAdES-T found. Skipping...");
            continue;
        }
        if (!VerifyGuarded(run, signatures[i])) return;
        if (i >= kLastSignatureIndex) {
            SetErrorCode(run.result, QVEX_RESULT_TOO_MANY_SIGNATURES, QVEX_MSG_TOO_MANY_SIGNATURES,
                         run.prop.lang);
            break;
        }
        ReportXAdEST(run, signatures[i]);
        QLOG("verifyX", "Verifying process for this signature finished, continuing...");
    }
    if (run.Has(QVEX_OPTION_SHOW_STATUS) && !run.lastWasHmac) {
        QLOG("verifyX", "About to show the verify status dialog...");
        run.status.ShowDialog(run.prop.outputType);
    }
}

_QUORVEX_RESULT Verify(const _QUORVEX_PROP& prop, const char* idAttributeName, bool stream) {
    _QUORVEX_RESULT result;
    QLOG("verifyX", "Entering function");
    MsgLoaderFile::Instance()->SetLanguage(prop.lang);
    InitResult(result, false);
    try {
        const std::string idAttribute = isOutputType(prop.outputType, QVEX_OPTION_ID_LOWERCASE)
                                            ? "id"
                                            : RecordText(idAttributeName);
        VerifyRun run(prop, result, idAttribute, stream);
        Run(run);
    } catch (const std::exception& e) {
        QLOG("verifyX", "verifyX - exception %s, cause %s", typeid(e).name(), e.what());
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, "");
    } catch (...) {
        QLOG("verifyX", "verifyX - Unknown exception Level 0");
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, "");
    }
    QLOG("verifyX", "verifyX - Exiting function with populated result, code %d\n\n", result.error);
    return result;
}

}  // namespace

_QUORVEX_RESULT verifyX(_QUORVEX_PROP prop, const char* idAttributeName) {
    return Verify(prop, idAttributeName, true);
}

_QUORVEX_RESULT verifyXInDom(_QUORVEX_PROP prop, const char* idAttributeName) {
    return Verify(prop, idAttributeName, false);
}

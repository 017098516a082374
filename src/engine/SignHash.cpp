/*
 * Builds XML-DSig signatures from digests computed elsewhere. A request's reference list is first
 * checked against the request signer's signature and the trusted-requesters table, then turned
 * into SHA-1 references whose DigestValue texts are used as given. SignOnlySignedInfo then fills
 * SignatureValue from the exclusive canonical form of SignedInfo, through ReadCanonicalDigest,
 * which the RSA and HMAC paths share. Refusals are logged by Refuse under the checking function's
 * name and stored in the result as a code and message. Library exceptions raised while signing,
 * verifying the request signature or making references are caught, and CurrentExceptionText
 * recovers their text for the log.
 */
#include "engine/SignHash.h"

#include <cctype>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/enc/XSECCryptoHash.hpp>
#include <xsec/enc/XSECCryptoKeyRSA.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/enc/XSECCryptoX509.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/transformers/TXFMC14n.hpp>
#include <xsec/transformers/TXFMChain.hpp>
#include <xsec/transformers/TXFMDocObject.hpp>
#include <xsec/transformers/TXFMHash.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "crypto/Certificate.h"
#include "crypto/DNCompare.h"
#include "crypto/mac/CertificateMac.h"
#include "engine/QvexCode.h"
#include "platform/TrustedRequesters.h"
#include "support/Logger.h"
#include "xmlsec/XmlText.h"

using xercesc::DOMElement;

namespace {

// A SHA-1 digest and an HMAC-SHA1 value are both 20 bytes; every digest read here is checked
// against this length.
constexpr unsigned int kSha1Length = 20;
// Room for the Base64 signature value. A value of this many characters or more is taken as not
// fitting, as SignatureValueText shows.
constexpr unsigned int kSignatureValueSize = 1024;

// The first element below `parent` named "ds:" + `localName` (`localName` alone without the
// prefix); null when there is none.
DOMElement* FirstNamed(DOMElement* parent, const char* localName, bool noPrefix) {
    // getElementsByTagName matches the qualified name, so with the prefix only "ds:"-named
    // elements are found and without it only unprefixed ones. The search covers all descendants in
    // document order.
    const std::string name = std::string(noPrefix ? "" : "ds:") + localName;
    xercesc::DOMNodeList* found = parent->getElementsByTagName(Utf8ToXml(name).c_str());
    if (!found || found->getLength() == 0) return nullptr;
    return static_cast<DOMElement*>(found->item(0));
}

// Base64 text (line breaks and blanks allowed) of at least one byte, padded to whole groups.
// A digest of an unexpected length passes: servers may send what they like, but text no
// verifier can decode yields a signature nobody can check.
bool IsBase64Text(const std::string& text) {
    // Whitespace is dropped first so that wrapped Base64 lines count. For example, "Zm9v\nYmE="
    // compacts to 8 characters, a multiple of 4.
    std::string compact;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
    if (compact.empty() || compact.size() % 4 != 0) return false;
    // Padding may only be the last one or two characters. "QUI=" passes, since its first '=' is at
    // 3. "Q===" fails, since 1 + 2 < 4. "QU=I" fails, since a non-'=' follows the '='.
    const size_t padding = compact.find('=');
    if (padding != std::string::npos &&
        (padding + 2 < compact.size() ||
         compact.find_first_not_of('=', padding) != std::string::npos))
        return false;
    // Only the characters before the padding are checked against the Base64 alphabet. With no '=',
    // `padding` is npos and every character is checked.
    for (size_t i = 0; i < compact.size() && i < padding; ++i) {
        const unsigned char c = static_cast<unsigned char>(compact[i]);
        if (!std::isalnum(c) && c != '+' && c != '/') return false;
    }
    return true;
}

// Feeds the exclusive canonical form of `signedInfo` through SHA-1, or through HMAC-SHA1 with
// `hmacKey`, into `buffer`; the number of bytes read (0 on failure). Raises the library's
// exceptions. While it reads, SignedInfo declares the XML-DSig namespace itself, so that the
// canonical form does not depend on what the canonicaliser sees of the ancestors.
unsigned int ReadCanonicalDigest(DOMElement* signedInfo, const XSECCryptoKey* hmacKey,
                                 unsigned char* buffer, unsigned int length, bool noPrefix) {
    // Without an owner document there is nothing to canonicalise; 0 tells callers that nothing was
    // read.
    xercesc::DOMDocument* doc = signedInfo->getOwnerDocument();
    if (!doc) return 0;
    const XmlString qualifiedName = Utf8ToXml(noPrefix ? "xmlns" : "xmlns:ds");
    const XmlString localName = Utf8ToXml(noPrefix ? "xmlns" : "ds");
    // A declaration the element already carries with a non-empty value is kept afterwards.
    // Otherwise the guard below removes the temporary one on every exit, exceptions included.
    const XMLCh* before =
        signedInfo->getAttributeNS(xercesc::XMLUni::fgXMLNSURIName, localName.c_str());
    struct Undeclare {
        DOMElement* element;
        const XmlString& localName;
        bool keep;
        ~Undeclare() {
            if (!keep)
                element->removeAttributeNS(xercesc::XMLUni::fgXMLNSURIName, localName.c_str());
        }
    } undeclare{signedInfo, localName, before != nullptr && *before != 0};
    // The declaration is set, or overwritten, before the chain is built. The canonical form
    // therefore always carries the DSIG namespace on SignedInfo, whatever the ancestors declare.
    signedInfo->setAttributeNS(xercesc::XMLUni::fgXMLNSURIName, qualifiedName.c_str(),
                               DSIGConstants::s_unicodeStrURIDSIG);

    // The chain runs from the document object to exclusive C14N without comments (setExclusive) to
    // a SHA-1 hash. With an HMAC key the hash stage is keyed, giving HMAC-SHA1.
    auto* input = new TXFMDocObject(doc);
    TXFMChain chain(input);
    input->setInput(doc, signedInfo);
    auto* c14n = new TXFMC14n(doc);
    chain.appendTxfm(c14n);
    c14n->setExclusive();
    chain.appendTxfm(new TXFMHash(doc, XSECCryptoHash::HASH_SHA1, hmacKey));
    // Reads the final digest from the last transform; a complete read is 20 bytes, which the
    // callers check.
    return chain.getLastTxfm()->readBytes(buffer, length);
}

// The Base64 signature value of `signedInfo` made with `key`; empty when the key cannot sign.
std::string SignatureValueText(DSIGSignature* signature, DOMElement* signedInfo,
                               const XSECCryptoKey* key, bool noPrefix) {
    // The key type chooses the path. An HMAC key gives the MAC of the canonical form directly, and
    // an RSA private key or pair signs its SHA-1 digest. Any other type gives empty text, which
    // SignOnlySignedInfo treats as failure.
    const XSECCryptoKey::KeyType type = key->getKeyType();
    if (type == XSECCryptoKey::KEY_HMAC) {
        unsigned char mac[kSha1Length];
        if (ReadCanonicalDigest(signedInfo, key, mac, sizeof mac, noPrefix) != kSha1Length)
            return {};
        std::string text;
        Crypto::Certificate::ByteBufferToBase64(Crypto::ByteBuffer(mac, mac + kSha1Length), text);
        return text;
    }
    if (type != XSECCryptoKey::KEY_RSA_PRIVATE && type != XSECCryptoKey::KEY_RSA_PAIR) return {};
    // Only the first 20 bytes of this buffer are filled and passed to the RSA signer.
    unsigned char digest[4096];
    if (!calculateCanonizedSignedInfoHash(signature, signedInfo, digest, sizeof digest, noPrefix))
        return {};
    char text[kSignatureValueSize];
    const unsigned int n = static_cast<const XSECCryptoKeyRSA*>(key)->signSHA1PKCS1Base64Signature(
        digest, kSha1Length, text, sizeof text, XSECCryptoHash::HASH_SHA1);
    // A length that fills the whole buffer is treated as not fitting and gives empty text.
    return std::string(text, n < sizeof text ? n : 0);
}

// The text of the exception being handled, for the log.
std::string CurrentExceptionText() {
    // Rethrows the exception being handled to learn its type, so it must only be called inside a
    // catch block; outside one, the bare throw would terminate the program.
    try {
        throw;
    } catch (const XSECCryptoException& e) {
        return e.getMsg();
    } catch (const XSECException& e) {
        return XmlToUtf8(e.getMsg());
    } catch (const xercesc::XMLException& e) {
        return XmlToUtf8(e.getMessage());
    } catch (const xercesc::DOMException& e) {
        return XmlToUtf8(e.getMessage());
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Sets the error with its message and logs why, under the name of the checking function.
bool Refuse(_QUORVEX_RESULT* result, int code, int message, const char* function, const char* why) {
    // Returns false so that checks can return it directly; with a null result it still logs.
    QLOG(function, "%s", why);
    if (result) SetErrorCode(*result, code, message, 0);
    return false;
}

// RSA PKCS#1 v1.5 SHA-1 over the bytes of `data`, checked with the certificate's public key
// through the crypto provider. Raises the library's exceptions for unusable input.
bool RequestSignatureMatches(const char* data, const char* signatureBase64,
                             const char* certificateBase64) {
    // The certificate is loaded from its Base64 text, and only an RSA public key is accepted. Any
    // other key type gives false rather than an exception.
    std::unique_ptr<XSECCryptoX509> x509(XSECPlatformUtils::g_cryptoProvider->X509());
    x509->loadX509Base64Bin(certificateBase64,
                            static_cast<unsigned int>(std::strlen(certificateBase64)));
    std::unique_ptr<XSECCryptoKey> key(x509->clonePublicKey());
    if (!key || key->getKeyType() != XSECCryptoKey::KEY_RSA_PUBLIC) return false;
    std::unique_ptr<XSECCryptoHash> sha1(
        XSECPlatformUtils::g_cryptoProvider->hash(XSECCryptoHash::HASH_SHA1));
    // The data is hashed up to its first NUL byte (strlen), so the request signer must have signed
    // exactly those bytes.
    sha1->hash(reinterpret_cast<unsigned char*>(const_cast<char*>(data)),
               static_cast<unsigned int>(std::strlen(data)));
    unsigned char digest[kSha1Length];
    if (sha1->finish(digest, sizeof digest) != kSha1Length) return false;
    return static_cast<XSECCryptoKeyRSA*>(key.get())->verifySHA1PKCS1Base64Signature(
        digest, kSha1Length, signatureBase64,
        static_cast<unsigned int>(std::strlen(signatureBase64)), XSECCryptoHash::HASH_SHA1);
}

// One item of the reference list, split; false when it is malformed.
struct ReferenceItem {
    std::string uri;
    std::string type;  // empty: no Type attribute
    std::string digest;
};

// Splits "uri,digest" or "uri,##type,digest". For example, "a.xml,##T,Zm9v" gives uri "a.xml",
// type "T" and digest "Zm9v". An item with no comma, or with an empty URI, is malformed.
bool SplitItem(const std::string& item, ReferenceItem& out) {
    const size_t comma = item.find(',');
    if (comma == std::string::npos || comma == 0) return false;
    out.uri = item.substr(0, comma);
    std::string rest = item.substr(comma + 1);
    out.type.clear();
    // After "##", the Type runs to the next comma, and an item without one is malformed.
    // Everything after that comma is the digest, which must pass IsBase64Text.
    if (rest.rfind("##", 0) == 0) {
        const size_t second = rest.find(',');
        if (second == std::string::npos) return false;
        out.type = rest.substr(2, second - 2);
        rest = rest.substr(second + 1);
    }
    out.digest = rest;
    return IsBase64Text(out.digest);
}

}  // namespace

void SetNodeValue(xercesc::DOMNode* node, const XMLCh* text) {
    // Only the first text child is changed. When there is none, a text child is appended after any
    // other children.
    for (xercesc::DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() == xercesc::DOMNode::TEXT_NODE) {
            child->setNodeValue(text);
            return;
        }
    }
    node->appendChild(node->getOwnerDocument()->createTextNode(text));
}

unsigned char* calculateCanonizedSignedInfoHash(DSIGSignature* signature, DOMElement* signedInfo,
                                                unsigned char* buffer, unsigned int length,
                                                bool noPrefix) {
    // Returns null rather than throwing for missing arguments. `signature` is only checked for
    // null and is not otherwise used.
    if (!signature || !signedInfo || !buffer || !signedInfo->getOwnerDocument()) return nullptr;
    return ReadCanonicalDigest(signedInfo, nullptr, buffer, length, noPrefix) == kSha1Length
               ? buffer
               : nullptr;
}

bool SignOnlySignedInfo(DSIGSignature* signature, DOMElement* signatureElement,
                        DOMElement* signedInfo, const XSECCryptoKey* key, bool noPrefix) {
    if (!signature || !signatureElement || !signedInfo || !key) return false;
    // The SignatureValue is looked up before anything is computed, so a missing element leaves the
    // document untouched.
    DOMElement* value = FirstNamed(signatureElement, "SignatureValue", noPrefix);
    if (!value) return false;
    std::string text;
    try {
        text = SignatureValueText(signature, signedInfo, key, noPrefix);
    } catch (...) {
        QLOG("SignOnlySignedInfo", "The key cannot sign: %s", CurrentExceptionText().c_str());
        return false;
    }
    // One trailing line break, as the Base64 encoders may end with, is removed before the text
    // goes into the document.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) return false;
    SetNodeValue(value, Utf8ToXml(text).c_str());
    return true;
}

bool CheckDataSignature(const char* data, const char* signatureBase64,
                        const char* certificateBase64, _QUORVEX_RESULT* result,
                        int16_t /*language*/) {
    const char* function = "CheckDataSignature";
    Crypto::ByteBuffer der;
    // The certificate is decoded and parsed first. This gives the subject and issuer DNs for the
    // log and for the trusted-requesters lookup.
    Crypto::Certificate::Base64ToByteBuffer(certificateBase64, der);
    Crypto::CertificateMac certificate(der.data(), der.size());
    const std::string subject = certificate.SubjectDN();
    QLOG(function, "Request signer: SUBJECT = |%s|  ISSUER = |%s|", subject.c_str(),
         certificate.IssuerDN().c_str());

    const std::vector<Platform::TrustedRequester> trusted = Platform::LoadTrustedRequesters();
    const Platform::TrustedRequester* entry = nullptr;
    // The first entry whose subject DN matches is used. An empty subject matches no entry, so a
    // certificate without a subject is always refused as untrusted.
    for (const Platform::TrustedRequester& candidate : trusted) {
        if (!subject.empty() &&
            Crypto::DNCompare::CompareDNs(candidate.subjectDN, subject, false)) {
            entry = &candidate;
            break;
        }
    }
    // The log text tells an empty table (no file) apart from a subject missing from it; both give
    // the same code.
    if (!entry)
        return Refuse(result, QVEX_RESULT_REQUEST_SIGNER_UNTRUSTED,
                      QVEX_MSG_REQUEST_SIGNER_UNTRUSTED, function,
                      trusted.empty() ? "No trusted request signers (no trusted-requesters file)"
                                      : "The request signer is not a trusted request signer");
    // The issuer must be the one the matching entry lists; a matching subject alone is not enough.
    if (!Crypto::DNCompare::CompareDNs(entry->issuerDN, certificate.IssuerDN(), false))
        return Refuse(result, QVEX_RESULT_REQUEST_ISSUER_MISMATCH, QVEX_MSG_REQUEST_ISSUER_MISMATCH,
                      function, "The request signer's issuer differs from the trusted one");

    // Time and chain validity are both logged before refusing, so the log shows each failed check.
    // This refusal is stored directly, without going through Refuse.
    certificate.Validate(true);
    const bool timeValid = certificate.TimeValidity() == Crypto::Valid;
    const bool chainValid = certificate.ChainValidity() == Crypto::Valid;
    if (!timeValid) QLOG(function, "Time Validity Error");
    if (!chainValid) QLOG(function, "Chain Validity Error");
    if (!timeValid || !chainValid) {
        if (result)
            SetErrorCode(*result, QVEX_RESULT_REQUEST_CERT_INVALID, QVEX_MSG_REQUEST_CERT_INVALID,
                         0);
        return false;
    }

    bool matches = false;
    try {
        // Null arguments read as empty strings. Any exception while loading the certificate,
        // hashing or verifying counts as a signature that does not verify (-62).
        matches = RequestSignatureMatches(data ? data : "", signatureBase64 ? signatureBase64 : "",
                                          certificateBase64 ? certificateBase64 : "");
    } catch (...) {
        QLOG(function, "The request signature cannot be checked: %s",
             CurrentExceptionText().c_str());
    }
    if (!matches)
        return Refuse(result, QVEX_RESULT_REQUEST_SIGNATURE_INVALID,
                      QVEX_MSG_REQUEST_SIGNATURE_INVALID, function,
                      "The request signature does not verify");
    QLOG(function, "The request is signed by a trusted request signer");
    return true;
}

bool SignHash(const _QUORVEX_PROP* prop, DSIGSignature* signature, DOMElement* signatureElement,
              _QUORVEX_RESULT* result) {
    const char* function = "SignHash";
    // Without a result there is nowhere to store an error, so it returns false without logging.
    if (!result) return false;
    if (!prop || !signature || !signatureElement)
        return Refuse(result, QVEX_RESULT_REQUEST_MALFORMED, QVEX_MSG_REQUEST_MALFORMED, function,
                      "No request, signature or Signature element");
    // The request reuses fields of `prop`: cURIId is the signed data (the reference list),
    // cXMLFiles the signature over it and cReferences the request signer's certificate.
    if (!CheckDataSignature(prop->cURIId, prop->cXMLFiles, prop->cReferences, result, prop->lang))
        return false;
    const bool noPrefix = isOutputType(prop->outputType, QVEX_OPTION_NO_DS_PREFIX);
    DOMElement* signedInfo = FirstNamed(signatureElement, "SignedInfo", noPrefix);
    if (!signedInfo)
        return Refuse(result, QVEX_RESULT_REQUEST_MALFORMED, QVEX_MSG_REQUEST_MALFORMED, function,
                      "No SignedInfo in the signature");

    // A final ';' is added when missing, so that each item, the last included, ends at a ';'. An
    // empty list becomes ";", which yields no references and true.
    std::string list = RecordText(prop->cURIId);
    if (list.empty() || list.back() != ';') list += ';';
    try {
        size_t start = 0;
        for (;;) {
            const size_t end = list.find(';', start);
            // For example, "a,ZA==;;b,ZA==" reaches an empty item at the second ';' with "b,ZA=="
            // still following, and is refused. "a,ZA==;;" stops cleanly.
            if (end == std::string::npos || end == start) {
                // An empty item ends the list; references listed after it would go unsigned
                // while the caller takes them as signed.
                if (list.find_first_not_of(';', start) != std::string::npos)
                    return Refuse(result, QVEX_RESULT_REQUEST_MALFORMED, QVEX_MSG_REQUEST_MALFORMED,
                                  function, "An empty item before further references");
                break;
            }
            ReferenceItem item;
            if (!SplitItem(list.substr(start, end - start), item))
                return Refuse(result, QVEX_RESULT_REQUEST_MALFORMED, QVEX_MSG_REQUEST_MALFORMED,
                              function, "A malformed reference item");
            start = end + 1;
            const XmlString type = Utf8ToXml(item.type);
            signature->createReference(Utf8ToXml(item.uri).c_str(),
                                       DSIGConstants::s_unicodeStrURISHA1,
                                       item.type.empty() ? nullptr : type.c_str());
            // The library appends the new Reference as the last element of SignedInfo.
            xercesc::DOMNode* reference = signedInfo->getLastChild();
            // Text nodes, such as whitespace after the new Reference, are skipped to reach its
            // element.
            while (reference && reference->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
                reference = reference->getPreviousSibling();
            DOMElement* digest =
                reference ? FirstNamed(static_cast<DOMElement*>(reference), "DigestValue", noPrefix)
                          : nullptr;
            if (!digest)
                return Refuse(result, QVEX_RESULT_REQUEST_MALFORMED, QVEX_MSG_REQUEST_MALFORMED,
                              function, "A Reference without DigestValue");
            // The digest text is stored as given, whitespace included; it was only checked to be
            // Base64.
            SetNodeValue(digest, Utf8ToXml(item.digest).c_str());
        }
    } catch (...) {
        // Exceptions from making the references are mapped to the exception code. References made
        // before the exception stay in SignedInfo.
        QLOG(function, "Exception while creating the references: %s",
             CurrentExceptionText().c_str());
        SetErrorCode(*result, QVEX_RESULT_REQUEST_EXCEPTION, QVEX_MSG_REQUEST_EXCEPTION, 0);
        return false;
    }
    return true;
}

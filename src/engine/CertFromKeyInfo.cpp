/*
 * Finds the certificate that a signature's KeyInfo element names, and caches the CRLs it carries.
 * getCertFromKeyInfo builds one Lookup over a key-store snapshot and tries, in order: embedded
 * X509Certificate data, an RSA key value, a DSA key value, issuer and serial, subject key
 * identifier, and subject name. Each step is wrapped by Try, so a library error in one step moves
 * on to the next. Store searches go to the personal store, and the DOM helpers FindDsig and
 * FindNextDsig walk the XML without recursion.
 */
#include "engine/CertFromKeyInfo.h"

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/framework/XSECException.hpp>

#include "crypto/BigIntegerUtils.h"
#include "crypto/Exception.h"
#include "crypto/Hash.h"
#include "crypto/PublicKeyDSS.h"
#include "crypto/PublicKeyRSA.h"
#include "crypto/mac/CertStoreMac.h"
#include "crypto/mac/CertificateMac.h"
#include "crypto/mac/PlatformMac.h"
#include "crypto/mac/PublicKeyFactoryMac.h"
#include "platform/keystore/KeyStore.h"
#include "support/OpenSslHandles.h"
#include "xmlsec/XmlText.h"

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

// Longer decimal serials name no certificate (X.509 allows 20 bytes, 49 digits); the
// limit keeps a hostile text from costing quadratic conversion time.
constexpr std::size_t kMaxSerialDigits = 200;

// The first element below `top` (document order, `top` itself excluded) in the XML-DSig
// namespace with `localName`; null when there is none. Iterative, so deep documents cannot
// exhaust the stack.
DOMElement* FindDsig(DOMNode* top, const XMLCh* localName) {
    // Preorder walk: descend to the first child when there is one, else climb until a node with a
    // next sibling is found, stopping at top.
    DOMNode* current = top->getFirstChild();
    while (current != nullptr) {
        if (current->getNodeType() == DOMNode::ELEMENT_NODE &&
            xercesc::XMLString::equals(current->getNamespaceURI(),
                                       DSIGConstants::s_unicodeStrURIDSIG) &&
            xercesc::XMLString::equals(current->getLocalName(), localName)) {
            return static_cast<DOMElement*>(current);
        }
        if (current->getFirstChild() != nullptr) {
            current = current->getFirstChild();
            continue;
        }
        // Climbing back to top ends the walk, so siblings of top are never visited.
        while (current != top && current->getNextSibling() == nullptr) {
            current = current->getParentNode();
        }
        current = current == top ? nullptr : current->getNextSibling();
    }
    return nullptr;
}

// The next element after `from` below `top` (document order) in the XML-DSig namespace
// with `localName`, skipping what `from` holds.
DOMElement* FindNextDsig(DOMNode* top, DOMNode* from, const XMLCh* localName) {
    // Climbing from `from` through its ancestors visits, at each level, the later siblings and
    // their subtrees. The children of `from` are never entered, which lets a loop over matches
    // make progress.
    for (DOMNode* at = from; at != nullptr && at != top; at = at->getParentNode()) {
        for (DOMNode* next = at->getNextSibling(); next != nullptr; next = next->getNextSibling()) {
            if (next->getNodeType() != DOMNode::ELEMENT_NODE) continue;
            if (xercesc::XMLString::equals(next->getNamespaceURI(),
                                           DSIGConstants::s_unicodeStrURIDSIG) &&
                xercesc::XMLString::equals(next->getLocalName(), localName)) {
                return static_cast<DOMElement*>(next);
            }
            // A sibling that doesn't match is searched inside before the next sibling, which keeps
            // document order.
            if (DOMElement* inside = FindDsig(next, localName)) return inside;
        }
    }
    return nullptr;
}

std::string Text(const DOMElement* element) {
    // A missing element reads as empty text, so callers can pass FindDsig's result directly.
    return element == nullptr ? std::string() : XmlToUtf8(element->getTextContent());
}

std::string TrimXmlSpace(const std::string& text) {
    const char* space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return std::string();
    // For example, "  1234\n" gives "1234"; text made only of whitespace gives an empty string.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes the escapes the signature library writes into X509IssuerName and X509SubjectName
// (control characters as \0X and \1X, a trailing space as \20, a leading \#, and \ before
// , + " \ < > ;). False for any other escape, as the library decides.
bool DecodeDName(const std::string& text, std::string& out) {
    out.clear();
    std::size_t i = 0;
    // A leading \# stands for a literal '#' and is recognised only at the very start.
    if (text.compare(0, 2, "\\#") == 0) {
        out += '#';
        i = 2;
    }
    while (i < text.size()) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        // A lone backslash at the end is rejected.
        if (++i >= text.size()) return false;
        const char c = text[i++];
        if (c == '0' || c == '1') {
            const int low = i < text.size() ? HexValue(text[i]) : -1;
            if (low < 0) return false;
            // Two-hex-digit escape: for example, \1F gives 0x1F (31) and \0A gives 10; only 0 or 1
            // may be the first digit here.
            out += static_cast<char>((c - '0') * 16 + low);
            ++i;
        } else if (c == '2') {
            // The 2 escape is accepted only as \20, a space.
            if (i >= text.size() || text[i] != '0') return false;
            out += ' ';
            ++i;
        } else if (std::string(",+\"\\<>;").find(c) != std::string::npos) {
            out += c;
        } else {
            return false;
        }
    }
    return true;
}

// A key number of a KeyValue in the form the key classes keep it (Certificate::
// Base64ToBigInteger). Leading zero bytes, which some signers write before a number whose
// high bit is set, are dropped first: in that form they would change the value.
BigInteger KeyNumber(const DOMElement* element) {
    Crypto::ByteBuffer bytes;
    Crypto::Certificate::Base64ToByteBuffer(Text(element), bytes);
    std::size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0) ++zeros;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(zeros));
    return dataToBigInteger<unsigned char>(bytes.data(), BigInteger::Index(bytes.size()),
                                           BigInteger::positive);
}

// What one lookup needs, made once per call over one snapshot of the key store.
class Lookup {
public:
    // keyStore_ is declared first, so it is built before platform_ and store_, which both take it.
    Lookup() : keyStore_(Platform::CreateKeyStore()), platform_(keyStore_), store_(keyStore_) {}

    // The own certificates; every search restarts the enumeration.
    Crypto::CertStore& Store() {
        // The personal store is opened on first use only, so steps that never search don't open
        // it.
        if (!opened_) {
            store_.Open(Crypto::CertStore::Personal);
            opened_ = true;
        }
        return store_;
    }

    Crypto::Platform& GetPlatform() { return platform_; }
    const Crypto::PublicKeyFactory& GetFactory() const { return factory_; }
    const std::shared_ptr<::Platform::KeyStore>& GetKeyStore() const { return keyStore_; }

private:
    std::shared_ptr<::Platform::KeyStore> keyStore_;
    Crypto::PlatformMac platform_;
    Crypto::CertStoreMac store_;
    Crypto::PublicKeyFactoryMac factory_;
    bool opened_ = false;
};

std::unique_ptr<Crypto::CertificateMac> CopyOf(Crypto::Certificate* found) {
    // A found certificate of another class gives null; a matching one is copied into a new object
    // the caller owns.
    auto* certificate = dynamic_cast<Crypto::CertificateMac*>(found);
    return certificate == nullptr ? nullptr
                                  : std::make_unique<Crypto::CertificateMac>(*certificate);
}

// Every X509Certificate below `keyInfo` (document order), decoded; unreadable ones are left out.
std::vector<Crypto::ByteBuffer> CertificateBytes(DOMNode* keyInfo) {
    std::vector<Crypto::ByteBuffer> all;
    for (DOMElement* element = FindDsig(keyInfo, u"X509Certificate"); element != nullptr;
         element = FindNextDsig(keyInfo, element, u"X509Certificate")) {
        Crypto::ByteBuffer der;
        Crypto::Certificate::Base64ToByteBuffer(Text(element), der);
        // Elements whose text decodes to nothing are dropped rather than passed on as empty
        // certificates.
        if (!der.empty()) all.push_back(std::move(der));
    }
    return all;
}

OpenSsl::X509Ptr ParseX509(const Crypto::ByteBuffer& der) {
    const unsigned char* at = der.data();
    // d2i_X509 advances its own cursor, so the buffer is not moved; a parse failure gives a null
    // handle.
    return OpenSsl::X509Ptr(d2i_X509(nullptr, &at, static_cast<long>(der.size())));
}

// Signers often send their whole chain, in any order: the signer is a certificate that
// issued none of the others. Unreadable certificates issue nothing.
std::vector<Crypto::ByteBuffer> EndEntities(std::vector<Crypto::ByteBuffer> all) {
    // With one certificate or none there is nothing to rank.
    if (all.size() < 2) return all;
    std::vector<OpenSsl::X509Ptr> parsed;
    for (const Crypto::ByteBuffer& der : all) parsed.push_back(ParseX509(der));
    std::vector<Crypto::ByteBuffer> leaves;
    for (std::size_t i = 0; i < all.size(); ++i) {
        bool issuer = false;
        for (std::size_t j = 0; j < all.size() && !issuer; ++j) {
            // X509_check_issued takes the issuer first, so this asks whether certificate i issued
            // certificate j; i != j keeps a certificate from counting its own issue. For a sent
            // root and leaf, the root issued the leaf, so only the leaf is kept.
            issuer = i != j && parsed[i] && parsed[j] &&
                     X509_check_issued(parsed[i].get(), parsed[j].get()) == X509_V_OK;
        }
        if (!issuer) leaves.push_back(all[i]);
    }
    // Certificates that all issue one another (a self-signed one sent twice): any may sign.
    return leaves.empty() ? all : leaves;
}

// The user's own certificate with the SHA-1 of `der`; else, unless `storeOnly`, the
// certificate `der` makes when it has a subject.
std::unique_ptr<Crypto::CertificateMac> FromBytes(Lookup& lookup, const Crypto::ByteBuffer& der,
                                                  bool storeOnly) {
    // The SHA-1 of the DER bytes is the thumbprint the store searches for.
    std::unique_ptr<Crypto::Hash> sha1(lookup.GetPlatform().CreateHash(Crypto::Hash::SHA1));
    sha1->Reset();
    sha1->FeedData(der.data(), static_cast<unsigned int>(der.size()));
    const std::vector<unsigned char> thumbprint = sha1->GetData();
    if (!thumbprint.empty()) {
        // A copy from the store is preferred, so the user's own certificate is returned in place
        // of one built from the document's bytes.
        if (auto own = CopyOf(lookup.Store().FindByHash(thumbprint))) return own;
    }
    if (storeOnly) return nullptr;
    auto certificate =
        std::make_unique<Crypto::CertificateMac>(der.data(), der.size(), lookup.GetKeyStore());
    // Bytes that give no subject name are treated as not a certificate.
    if (certificate->SubjectDN().empty()) return nullptr;
    return certificate;
}

std::unique_ptr<Crypto::CertificateMac> FromCertificate(Lookup& lookup, DOMNode* keyInfo,
                                                        bool storeOnly,
                                                        const SignerCheck& signedWith) {
    std::unique_ptr<Crypto::CertificateMac> first;
    const std::vector<Crypto::ByteBuffer> leaves = EndEntities(CertificateBytes(keyInfo));
    for (const Crypto::ByteBuffer& der : leaves) {
        std::unique_ptr<Crypto::CertificateMac> certificate = FromBytes(lookup, der, storeOnly);
        if (!certificate) continue;
        // With a single candidate or no signer check, the first usable certificate wins without
        // running the check.
        if (leaves.size() == 1 || !signedWith) return certificate;
        if (signedWith(*certificate)) return certificate;
        // When no candidate passes the check, the first usable one is returned.
        if (!first) first = std::move(certificate);
    }
    return first;
}

std::unique_ptr<Crypto::CertificateMac> FromRsaKey(Lookup& lookup, DOMNode* keyInfo) {
    // Without an RSAKeyValue element, the step gives null at once.
    if (FindDsig(keyInfo, u"RSAKeyValue") == nullptr) return nullptr;
    DOMElement* modulus = FindDsig(keyInfo, u"Modulus");
    DOMElement* exponent = FindDsig(keyInfo, u"Exponent");
    if (modulus == nullptr || exponent == nullptr) return nullptr;
    Crypto::PublicKeyRSA key;
    key.modulus = KeyNumber(modulus);
    key.exponent = KeyNumber(exponent);
    // The key built from the numbers is matched against the personal store's public keys; a key
    // that matches none yields null.
    return CopyOf(lookup.Store().FindByPublicKey(&key, &lookup.GetFactory()));
}

std::unique_ptr<Crypto::CertificateMac> FromDsaKey(Lookup& lookup, DOMNode* keyInfo) {
    if (FindDsig(keyInfo, u"DSAKeyValue") == nullptr) return nullptr;
    DOMElement* p = FindDsig(keyInfo, u"P");
    DOMElement* q = FindDsig(keyInfo, u"Q");
    DOMElement* g = FindDsig(keyInfo, u"G");
    DOMElement* y = FindDsig(keyInfo, u"Y");
    if (p == nullptr || q == nullptr || g == nullptr || y == nullptr) return nullptr;
    Crypto::PublicKeyDSS key;
    key.p = KeyNumber(p);
    key.q = KeyNumber(q);
    key.g = KeyNumber(g);
    key.y = KeyNumber(y);
    return CopyOf(lookup.Store().FindByPublicKey(&key, &lookup.GetFactory()));
}

std::unique_ptr<Crypto::CertificateMac> FromIssuerSerial(Lookup& lookup, DOMNode* keyInfo) {
    DOMElement* issuerSerial = FindDsig(keyInfo, u"X509IssuerSerial");
    if (issuerSerial == nullptr) return nullptr;
    std::string issuer;
    if (!DecodeDName(Text(FindDsig(issuerSerial, u"X509IssuerName")), issuer) || issuer.empty()) {
        return nullptr;
    }
    const std::string serialText = TrimXmlSpace(Text(FindDsig(issuerSerial, u"X509SerialNumber")));
    // An empty serial, or one longer than kMaxSerialDigits, is rejected before the conversion.
    if (serialText.empty() || serialText.size() > kMaxSerialDigits) return nullptr;
    // The trimmed text is converted as a decimal number.
    const BigInteger serial = stringToBigInteger(serialText);
    return CopyOf(lookup.Store().FindByIssuerSerial(issuer, serial));
}

std::unique_ptr<Crypto::CertificateMac> FromSki(Lookup& lookup, DOMNode* keyInfo) {
    DOMElement* element = FindDsig(keyInfo, u"X509SKI");
    if (element == nullptr) return nullptr;
    Crypto::ByteBuffer ski;
    Crypto::Certificate::Base64ToByteBuffer(Text(element), ski);
    // A SKI whose text decodes to nothing is not searched.
    if (ski.empty()) return nullptr;
    return CopyOf(lookup.Store().FindBySKI(ski));
}

std::unique_ptr<Crypto::CertificateMac> FromSubjectName(Lookup& lookup, DOMNode* keyInfo) {
    DOMElement* element = FindDsig(keyInfo, u"X509SubjectName");
    if (element == nullptr) return nullptr;
    std::string subject;
    // Undecodable escapes and empty names give null without a search.
    if (!DecodeDName(Text(element), subject) || subject.empty()) return nullptr;
    return CopyOf(lookup.Store().FindBySubject(subject));
}

// Runs one step; whatever the document's text makes the libraries raise means that the
// step found nothing.
template <class Step>
std::unique_ptr<Crypto::CertificateMac> Try(Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    } catch (const char*) {
    } catch (const xercesc::XMLException&) {
    } catch (const xercesc::DOMException&) {
    } catch (const XSECException&) {
    } catch (const XSECCryptoException&) {
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Crypto::CertificateMac> getCertFromKeyInfo(DOMNode* keyInfo, bool /*unused*/,
                                                           bool storeOnly,
                                                           const SignerCheck& signedWith) {
    // A null KeyInfo gives null without touching the key store.
    if (keyInfo == nullptr) return nullptr;
    // One Lookup serves every step, so the key store is created, and the personal store opened, at
    // most once per call.
    Lookup lookup;
    std::unique_ptr<Crypto::CertificateMac> found;
    if ((found = Try([&] { return FromCertificate(lookup, keyInfo, storeOnly, signedWith); })))
        return found;
    if ((found = Try([&] { return FromRsaKey(lookup, keyInfo); }))) return found;
    // DSA key values are matched only when certificates from outside the store are allowed.
    if (!storeOnly) {
        if ((found = Try([&] { return FromDsaKey(lookup, keyInfo); }))) return found;
    }
    if ((found = Try([&] { return FromIssuerSerial(lookup, keyInfo); }))) return found;
    if ((found = Try([&] { return FromSki(lookup, keyInfo); }))) return found;
    // The subject name is the last resort; its result, null included, is the answer.
    return Try([&] { return FromSubjectName(lookup, keyInfo); });
}

int cacheCrlsFromKeyInfo(DOMNode* keyInfo, Crypto::CertificateMac& signer) {
    if (keyInfo == nullptr) return 0;
    const std::shared_ptr<::Platform::KeyStore> keyStore = Platform::CreateKeyStore();
    std::vector<unsigned char> issuerDer;
    // The issuer is sought first among the other certificates, then among the roots; the first
    // store that holds it with a DER encoding ends the search.
    for (const Crypto::CertStore::Type type : {Crypto::CertStore::Other, Crypto::CertStore::Root}) {
        Crypto::CertStoreMac store(keyStore);
        if (!store.Open(type)) continue;
        auto* issuer =
            dynamic_cast<Crypto::CertificateMac*>(store.FindBySubject(signer.IssuerDN()));
        if (issuer != nullptr && issuer->OutputDER(issuerDer) && !issuerDer.empty()) break;
        // Cleared so that partial output from a failed store doesn't count as found.
        issuerDer.clear();
    }
    // Without the issuer's DER no CRL can be cached, so 0 is returned.
    if (issuerDer.empty()) return 0;
    int kept = 0;
    for (DOMElement* element = FindDsig(keyInfo, u"X509CRL"); element != nullptr;
         element = FindNextDsig(keyInfo, element, u"X509CRL")) {
        Crypto::ByteBuffer crl;
        Crypto::Certificate::Base64ToByteBuffer(Text(element), crl);
        // Only CRLs the key store accepts are counted, so the result is the number cached, not the
        // number present.
        if (!crl.empty() && keyStore->CacheCrl(crl, issuerDer) == ::Platform::kStatusSuccess)
            ++kept;
    }
    return kept;
}

std::unique_ptr<MacKeyRSA> getXSECKeyFromCert(Crypto::Certificate* certificate) {
    if (certificate == nullptr) return nullptr;
    try {
        // Only certificates whose GetAlgorithm is 0 give a key; an exception while reading it
        // counts as no key.
        if (certificate->GetAlgorithm() != 0) return nullptr;
    } catch (const Crypto::Exception&) {
        return nullptr;
    }
    return std::make_unique<MacKeyRSA>(certificate);
}

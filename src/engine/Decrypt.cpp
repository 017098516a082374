// decryptX: finding each EncryptedData's key (the user's certificate from an EncryptedKey,
// or the chooser), decrypting the file or the elements, and the mapping of every failure
// to its result code.
#include "engine/Decrypt.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/framework/XSECProvider.hpp>
#include <xsec/utils/XSECBinTXFMInputStream.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>
#include <xsec/xenc/XENCCipher.hpp>

#include "crypto/mac/CertStoreMac.h"
#include "crypto/mac/CertificateMac.h"
#include "dialogs/StatusSigDlg.h"
#include "engine/CertChooser.h"
#include "engine/CertFromKeyInfo.h"
#include "engine/EmptyGcm.h"
#include "engine/FileCipher.h"
#include "engine/KeyLock.h"
#include "engine/LimitedDOMParser.h"
#include "engine/MyCertificateManager.h"
#include "engine/QvexCertInfo.h"
#include "engine/QvexCode.h"
#include "engine/XPathRuntime.h"
#include "engine/XencAlgorithms.h"
#include "platform/keystore/IdentityScope.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"
#include "xmlsec/MacKeyRSA.h"
#include "xmlsec/XmlHandles.h"
#include "xmlsec/XmlText.h"

using xercesc::DOMElement;

namespace {

constexpr XMLCh kXencNamespace[] = u"http://www.w3.org/2001/04/xmlenc#";
// Longest content key an EncryptedKey may hold (AES-256 is 32 bytes).
constexpr int kMaxContentKey = 64;
constexpr std::size_t kReadPiece = 65536;

// Why no key was found for an EncryptedData; the error is stored.
struct Stopped {};

// What one call shares across its EncryptedData elements.
struct DecryptRun {
    DecryptRun(const _QUORVEX_PROP& p, _QUORVEX_RESULT& r) : prop(p), result(r) {}
    DecryptRun(const DecryptRun&) = delete;
    DecryptRun& operator=(const DecryptRun&) = delete;
    ~DecryptRun() { OPENSSL_cleanse(contentKey.data(), contentKey.size()); }

    bool Has(int32_t bits) const { return isOutputType(prop.outputType, bits); }

    const _QUORVEX_PROP& prop;
    _QUORVEX_RESULT& result;
    bool wholeFile = false;
    ChooseCertDlgMac chooser;
    // Every certificate used; the keys made over them borrow them until the call ends.
    MyCertificateManager holder;
    Crypto::CertificateMac* lastUsed = nullptr;
    // The content key of the EncryptedData at hand, when the engine decrypted it itself.
    std::vector<unsigned char> contentKey;
    XSECProvider provider;
    XENCCipher* cipher = nullptr;
};

// The EncryptedKey elements below `data`, in document order.
std::vector<DOMElement*> EncryptedKeys(DOMElement* data) {
    std::vector<DOMElement*> keys;
    xercesc::DOMNodeList* found = data->getElementsByTagNameNS(kXencNamespace, u"EncryptedKey");
    for (XMLSize_t i = 0; found && i < found->getLength(); ++i)
        keys.push_back(static_cast<DOMElement*>(found->item(i)));
    return keys;
}

DOMElement* FirstEncryptedData(xercesc::DOMDocument* document) {
    xercesc::DOMNodeList* found =
        document->getElementsByTagNameNS(kXencNamespace, u"EncryptedData");
    return found && found->getLength() > 0 ? static_cast<DOMElement*>(found->item(0)) : nullptr;
}

const XMLCh* ContentAlgorithm(DOMElement* data) {
    for (xercesc::DOMElement* child = data->getFirstElementChild(); child;
         child = child->getNextElementSibling()) {
        if (xercesc::XMLString::equals(child->getNamespaceURI(), kXencNamespace) &&
            xercesc::XMLString::equals(child->getLocalName(), u"EncryptionMethod"))
            return child->getAttribute(u"Algorithm");
    }
    return nullptr;
}

// The EncryptedKey elements the chosen certificate may open: those that name it (by
// Recipient or by what their KeyInfo holds) first, then those that name nobody. A key
// naming someone else is never tried: with implicit rejection its decryption would not
// fail but give a random key.
std::vector<DOMElement*> KeysFor(Crypto::CertificateMac& certificate,
                                 const std::vector<DOMElement*>& keys) {
    std::vector<DOMElement*> named;
    std::vector<DOMElement*> anonymous;
    const std::string subject = certificate.Subject();
    const std::vector<unsigned char> hash = certificate.Hash();
    for (DOMElement* key : keys) {
        const bool hasRecipient = key->hasAttribute(u"Recipient");
        const std::unique_ptr<Crypto::CertificateMac> keyInfoCertificate =
            getCertFromKeyInfo(key, false, false);
        if ((hasRecipient && XmlToUtf8(key->getAttribute(u"Recipient")) == subject) ||
            (keyInfoCertificate && keyInfoCertificate->Hash() == hash)) {
            named.push_back(key);
        } else if (!hasRecipient && !keyInfoCertificate) {
            anonymous.push_back(key);
        }
    }
    named.insert(named.end(), anonymous.begin(), anonymous.end());
    return named;
}

// The user's certificate with a private key that an EncryptedKey of `keys` names, and that
// key; null when there is none.
Crypto::CertificateMac* OwnKey(DecryptRun& run, const std::vector<DOMElement*>& keys,
                               DOMElement*& used) {
    for (DOMElement* key : keys) {
        QLOG("decryptX", "EncryptedKey node found, retrieving the KeyInfo");
        Crypto::CertificateMac* certificate =
            run.holder.Add(getCertFromKeyInfo(key, run.Has(QVEX_OPTION_CHECK_CRL), true));
        if (certificate && certificate->HasPrivateKey()) {
            used = key;
            return certificate;
        }
        if (certificate) QLOG("decryptX", "Private key not found, skipping");
        QLOG("decryptX", "Looking for the next encrypted key node");
    }
    return nullptr;
}

// A copy of the chooser's `chosen`, as the user's own certificate with its private key when
// the key store holds one: the list of other people's certificates offers the user's own
// without their keys.
std::unique_ptr<Crypto::CertificateMac> WithOwnKey(Crypto::CertificateMac& chosen) {
    if (!chosen.HasPrivateKey()) {
        Crypto::CertStoreMac personal;
        if (personal.Open(Crypto::CertStore::Personal)) {
            if (auto* own =
                    dynamic_cast<Crypto::CertificateMac*>(personal.FindByHash(chosen.Hash())))
                return std::make_unique<Crypto::CertificateMac>(*own);
        }
    }
    return std::make_unique<Crypto::CertificateMac>(chosen);
}

// The certificate the user picks; raises Stopped with the error stored.
Crypto::CertificateMac* ChosenCertificate(DecryptRun& run) {
    QLOG("decryptX", "Private key was not found, showing selection dialog !");
    const int answer = ShowChooser(run.chooser, run.prop, ChooseCertDlg::kModeEncrypt);
    if (answer != ChooseCertDlg::kChosen || run.chooser.GetSelectedCount() == 0 ||
        !run.chooser.GetSelected(0)) {
        QLOG("decryptX", answer != ChooseCertDlg::kChosen ? "Certificate selection dialog error!"
                                                          : "User did not select a certificate!");
        SetChooserError(run.result, run.chooser);
        throw Stopped{};
    }
    QLOG("decryptX", "User selected certificate.");
    // A later chooser call replaces the selection; the holder keeps this one for the call.
    Crypto::CertificateMac* certificate = run.holder.Add(WithOwnKey(*run.chooser.GetSelected(0)));
    if (run.wholeFile && !certificate->HasPrivateKey()) {
        SetErrorCode(run.result, QVEX_RESULT_NO_PRIVATE_KEY, QVEX_MSG_NO_PRIVATE_KEY,
                     run.prop.lang);
        throw Stopped{};
    }
    if (run.chooser.GetResultCode() != ChooseCertDlg::kResultOk) {
        SetErrorCode(run.result, run.chooser.GetResultCode(), "");
        throw Stopped{};
    }
    return certificate;
}

// Decrypts the content key from the first of `candidates` that yields a key of the
// content algorithm's length and makes it the cipher's key. Raises Stopped (-84) when
// none does; the library's exceptions of the last candidate tried go on.
void SetContentKey(DecryptRun& run, Crypto::CertificateMac& certificate,
                   const std::vector<DOMElement*>& candidates,
                   XSECCryptoSymmetricKey::SymmetricKeyType type, std::size_t keyBytes) {
    unsigned char bytes[kMaxContentKey];
    struct Wipe {
        unsigned char* p;
        ~Wipe() { OPENSSL_cleanse(p, kMaxContentKey); }
    } wipe{bytes};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        run.cipher->setKEK(new MacKeyRSA(&certificate));
        int length = 0;
        try {
            length = run.cipher->decryptKey(candidates[i], bytes, kMaxContentKey);
        } catch (...) {
            if (i + 1 == candidates.size()) throw;
            continue;
        }
        if (length == static_cast<int>(keyBytes)) {
            OPENSSL_cleanse(run.contentKey.data(), run.contentKey.size());
            run.contentKey.assign(bytes, bytes + keyBytes);
            std::unique_ptr<XSECCryptoSymmetricKey> key(
                XSECPlatformUtils::g_cryptoProvider->keySymmetric(type));
            key->setKey(bytes, static_cast<unsigned int>(keyBytes));
            run.cipher->setKey(key.release());
            return;
        }
        QLOG("decryptX", "The encrypted key holds %d bytes, the content needs %d", length,
             static_cast<int>(keyBytes));
    }
    ReportKeyLock(run.result, &certificate, run.prop.lang);
    SetErrorCode(run.result, QVEX_RESULT_KEY_DOES_NOT_FIT, QVEX_MSG_KEY_DOES_NOT_FIT,
                 run.prop.lang);
    throw Stopped{};
}

void Report(DecryptRun& run, Crypto::CertificateMac& certificate) {
    QLOG("decryptX", "Validating certificate status");
    certificate.Validate(run.Has(QVEX_OPTION_CHECK_CRL));
    QLOG("decryptX", "Certificate status examined");
    if (run.result.infoCount < kQvexResultEntries) {
        QvexCertInfo::PopulateCertInfo(&certificate, run.result.certInfo[run.result.infoCount],
                                       run.prop.outputType);
        ++run.result.infoCount;
    }
    QLOG("decryptX", "Certificate properties populated");
    run.lastUsed = &certificate;
}

// Finds the key of `data` and makes the cipher ready to decrypt it. Raises Stopped.
void PrepareKey(DecryptRun& run, DOMElement* data) {
    QLOG("decryptX", "Getting the encrypted key nodes");
    const std::vector<DOMElement*> keys = EncryptedKeys(data);
    DOMElement* ownKey = nullptr;
    Crypto::CertificateMac* certificate = OwnKey(run, keys, ownKey);
    std::vector<DOMElement*> candidates;
    if (certificate) {
        candidates.push_back(ownKey);
    } else {
        certificate = ChosenCertificate(run);
        candidates = KeysFor(*certificate, keys);
        if (candidates.empty() && !keys.empty()) {
            QLOG("decryptX", "No EncryptedKey is for the chosen certificate");
            SetErrorCode(run.result, QVEX_RESULT_NOT_A_RECIPIENT, QVEX_MSG_NOT_A_RECIPIENT,
                         run.prop.lang);
            throw Stopped{};
        }
    }
    Report(run, *certificate);
    QLOG("decryptX", "Setting the Key Encryption Key of the cipher");
    XSECCryptoSymmetricKey::SymmetricKeyType type;
    std::size_t keyBytes = 0;
    OPENSSL_cleanse(run.contentKey.data(), run.contentKey.size());
    run.contentKey.clear();
    if (candidates.empty() || !ContentKeyFor(ContentAlgorithm(data), type, keyBytes)) {
        // An algorithm of its own, or a key not carried in EncryptedKey: the library
        // resolves the key with the key-encryption key.
        run.cipher->setKEK(new MacKeyRSA(certificate));
        run.cipher->setKey(nullptr);
        return;
    }
    SetContentKey(run, *certificate, candidates, type, keyBytes);
}

// Whether `data` holds AES-GCM over empty content that checks out with the content key.
bool IsEmptyGcmContent(DecryptRun& run, DOMElement* data) {
    const XMLCh* algorithm = ContentAlgorithm(data);
    if (run.contentKey.empty() || !algorithm || !xercesc::XMLString::endsWith(algorithm, u"-gcm"))
        return false;
    xercesc::DOMNodeList* values = data->getElementsByTagNameNS(kXencNamespace, u"CipherValue");
    return values && values->getLength() > 0 &&
           IsAuthenticEmptyGcm(run.contentKey, XmlToUtf8(values->item(0)->getTextContent()));
}

// Runs a decryption step of the content; its failures (padding, integrity tag, what does
// not parse) mean the key does not fit or the data is damaged.
template <class Step>
void DecryptContent(DecryptRun& run, Step step) {
    try {
        step();
    } catch (const XSECCryptoException& e) {
        QLOG("decryptX", "decryptX Exception - %s", e.getMsg());
        ReportKeyLock(run.result, run.lastUsed, run.prop.lang);
        SetErrorCode(run.result, QVEX_RESULT_KEY_DOES_NOT_FIT, QVEX_MSG_KEY_DOES_NOT_FIT,
                     run.prop.lang);
        throw Stopped{};
    }
}

// The text pieces of `data`'s CipherValue, when that is all it holds (no CipherReference,
// nothing but text and CDATA inside); empty otherwise.
std::vector<std::u16string_view> CipherValueText(DOMElement* data) {
    std::vector<std::u16string_view> text;
    const DOMElement* value = nullptr;
    for (DOMElement* child = data->getFirstElementChild(); child && !value;
         child = child->getNextElementSibling()) {
        if (xercesc::XMLString::equals(child->getNamespaceURI(), kXencNamespace) &&
            xercesc::XMLString::equals(child->getLocalName(), u"CipherData")) {
            value = child->getFirstElementChild();
            if (!value || !xercesc::XMLString::equals(value->getNamespaceURI(), kXencNamespace) ||
                !xercesc::XMLString::equals(value->getLocalName(), u"CipherValue"))
                return text;
        }
    }
    if (!value) return text;
    for (const xercesc::DOMNode* node = value->getFirstChild(); node;
         node = node->getNextSibling()) {
        const auto type = node->getNodeType();
        if (type != xercesc::DOMNode::TEXT_NODE && type != xercesc::DOMNode::CDATA_SECTION_NODE)
            return {};
        const auto* piece = static_cast<const xercesc::DOMCharacterData*>(node);
        text.emplace_back(piece->getData(), piece->getLength());
    }
    return text;
}

// The library's way, for what the engine does not decrypt itself: it gathers the cipher
// text and the plain bytes in buffers of its own.
PlainBytes DecryptWithLibrary(DecryptRun& run, DOMElement* data, std::uintmax_t fileSize) {
    // The decrypted bytes cannot outnumber the Base64 text that holds them.
    std::vector<char> bytes;
    bytes.reserve(static_cast<std::size_t>(fileSize / 4 * 3 + 16));
    if (!IsEmptyGcmContent(run, data)) {
        QLOG("decryptX", "Decrypting the contents");
        std::unique_ptr<XSECBinTXFMInputStream> stream(run.cipher->decryptToBinInputStream(data));
        QLOG("decryptX", "Reading the decrypted data");
        for (;;) {
            const std::size_t at = bytes.size();
            bytes.resize(at + kReadPiece);
            const XMLSize_t got =
                stream->readBytes(reinterpret_cast<XMLByte*>(bytes.data() + at), kReadPiece);
            bytes.resize(at + got);
            if (got == 0) break;
        }
    }
    PlainBytes plain;
    plain.bytes.reset(new char[bytes.size() + 5]);
    if (!bytes.empty()) std::memcpy(plain.bytes.get(), bytes.data(), bytes.size());
    plain.bytes[bytes.size()] = 0;
    plain.length = bytes.size();
    return plain;
}

void DecryptFile(DecryptRun& run, xercesc::DOMDocument* document) {
    QLOG("decryptX", "Whole file was encrypted, searching for EncryptedData");
    DOMElement* data = FirstEncryptedData(document);
    if (!data) {
        SetErrorCode(run.result, QVEX_RESULT_NO_ENCRYPTED_DATA, QVEX_MSG_NO_ENCRYPTED_DATA,
                     run.prop.lang);
        throw Stopped{};
    }
    PrepareKey(run, data);
    const std::uintmax_t fileSize = std::filesystem::file_size(RecordText(run.prop.cXMLFiles));
    const EVP_CIPHER* cipher = ContentCipherFor(ContentAlgorithm(data));
    const std::vector<std::u16string_view> text = CipherValueText(data);
    PlainBytes plain;
    DecryptContent(run, [&] {
        // With the content key in hand, straight from the document's text into the result.
        if (!run.contentKey.empty() && cipher && !text.empty())
            plain = DecryptBase64(text, run.contentKey, cipher);
        else
            plain = DecryptWithLibrary(run, data, fileSize);
    });
    QLOG("decryptX", "Populating the result with the data");
    run.result.xmlLength = static_cast<int64_t>(plain.length);
    run.result.cXML = plain.bytes.release();
}

void DecryptElements(DecryptRun& run, LimitedDOMParser& parser, const XMLCh* encoding) {
    xercesc::DOMDocument* document = parser.getDocument();
    QLOG("decryptX", "Locating EncryptedData nodes");
    DOMElement* previous = nullptr;
    while (DOMElement* data = FirstEncryptedData(document)) {
        // Each pass replaces the element it decrypts; one still there would loop for ever.
        if (data == previous)
            throw XSECException(XSECException::CipherError,
                                "The EncryptedData element was not replaced by its content");
        previous = data;
        PrepareKey(run, data);
        QLOG("decryptX", "Decrypting the element");
        if (IsEmptyGcmContent(run, data))
            data->getParentNode()->removeChild(data)->release();
        else
            DecryptContent(run, [&] { run.cipher->decryptElement(data); });
    }
    if (!previous) {
        SetErrorCode(run.result, QVEX_RESULT_NO_ENCRYPTED_DATA, QVEX_MSG_NO_ENCRYPTED_DATA,
                     run.prop.lang);
        throw Stopped{};
    }
    QLOG("decryptX", "Getting the XML result");
    getXMLResult(document, encoding, run.result, parser.DocumentBytes());
}

// Every step up to the result; raises Stopped with the error stored, and the libraries'
// exceptions, which decryptX maps to codes.
void Run(DecryptRun& run) {
    QLOG("decryptX", "Initializing data");
    QLOG("decryptX", "Initializing dialogs");
    QLOG("decryptX", "Initializing result structures");
    run.wholeFile = run.Has(QVEX_OPTION_ENVELOPED);
    if (run.Has(QVEX_OPTION_CERT_REFERENCE))
        QLOG("decryptX", "Schema validation needed, trying to load a schema");
    QLOG("decryptX", "Creating DOM parser");
    LimitedDOMParser parser;
    QLOG("decryptX", "Parsing the XML document");
    if (!parseXML(parser, RecordText(run.prop.cXMLFiles), run.result)) throw Stopped{};
    QLOG("decryptX", "Retrieving the DOM tree");
    xercesc::DOMDocument* document = parser.getDocument();
    QLOG("decryptX", "Retrieving the encoding");
    const XmlString encoding = document->getInputEncoding() ? document->getInputEncoding() : u"";
    QLOG("decryptX", "Creating new cipher object");
    XPathRuntime::Require();
    XmlHandles::CipherPtr cipher(run.provider.newCipher(document),
                                 XmlHandles::ReleaseCipher{&run.provider});
    run.cipher = cipher.get();
    if (run.wholeFile)
        DecryptFile(run, document);
    else
        DecryptElements(run, parser, encoding.empty() ? nullptr : encoding.c_str());
    run.cipher = nullptr;
}

}  // namespace

_QUORVEX_RESULT decryptX(_QUORVEX_PROP prop) {
    _QUORVEX_RESULT result;
    QLOG("decryptX", "Entering function");
    MsgLoaderFile::Instance()->SetLanguage(prop.lang);
    InitResult(result, true);
    const ::Platform::IdentityScope identities;
    try {
        DecryptRun run(prop, result);
        try {
            Run(run);
            QLOG("decryptX", "Showing status dialog if necessary");
            if (run.Has(QVEX_OPTION_SHOW_STATUS) && run.lastUsed) {
                StatusSigDlgMac dialog;
                dialog.ShowDialog(run.lastUsed, prop.outputType);
            }
        } catch (const Stopped&) {
        } catch (const XSECException& e) {
            const std::string message = XmlToUtf8(e.getMsg());
            QLOG("decryptX", "decryptX Exception - %s", message.c_str());
            ReportKeyLock(result, run.lastUsed, prop.lang);
            SetErrorCode(result, QVEX_RESULT_CRYPTO_EXCEPTION, message);
        } catch (const XSECCryptoException& e) {
            QLOG("decryptX", "decryptX Exception - %s", e.getMsg());
            ReportKeyLock(result, run.lastUsed, prop.lang);
            SetErrorCode(result, QVEX_RESULT_CRYPTO_EXCEPTION, e.getMsg());
        }
    } catch (const std::exception& e) {
        QLOG("decryptX", "decryptX - exception %s, cause %s", typeid(e).name(), e.what());
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, "");
    } catch (...) {
        QLOG("decryptX", "decryptX - Unknown exception");
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, "");
    }
    DropOutputOnFailure(result);
    QLOG("decryptX", "decryptX - Returning result with code %d\n\n", result.error);
    return result;
}

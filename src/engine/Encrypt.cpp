// encryptX: the recipients, the content key, the two modes and the mapping of every
// failure to its result code.
#include "engine/Encrypt.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/enc/XSECCryptoSymmetricKey.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/framework/XSECProvider.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>
#include <xsec/xenc/XENCCipher.hpp>
#include <xsec/xenc/XENCCipherData.hpp>
#include <xsec/xenc/XENCEncryptedData.hpp>
#include <xsec/xenc/XENCEncryptedKey.hpp>

#include "crypto/mac/CertificateMac.h"
#include "dialogs/StatusSigDlg.h"
#include "engine/CertChooser.h"
#include "engine/EncryptPaths.h"
#include "engine/FileCipher.h"
#include "engine/LimitedDOMParser.h"
#include "engine/QvexCertInfo.h"
#include "engine/QvexCode.h"
#include "engine/QvexKeyInfo.h"
#include "engine/XencAlgorithms.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"
#include "xmlsec/MacKeyRSA.h"
#include "xmlsec/QvexInputStream.h"
#include "xmlsec/XmlHandles.h"
#include "xmlsec/XmlText.h"

namespace {

// The content key's bytes, wiped when the call ends.
struct ContentKey {
    // MakeContentKey fills these bytes and the destructor wipes them, which is why copying is
    // deleted: a copy would leave bytes that are never wiped.
    std::vector<unsigned char> bytes;
    ContentKey() = default;
    ContentKey(const ContentKey&) = delete;
    ContentKey& operator=(const ContentKey&) = delete;
    ~ContentKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

using Document = XmlHandles::Ptr<xercesc::DOMDocument>;

// What one call shares across its steps.
struct EncryptRun {
    // The algorithm set is fixed from outputType once, before any step runs.
    EncryptRun(const _QUORVEX_PROP& p, _QUORVEX_RESULT& r)
        : prop(p), result(r), algorithms(EncryptionAlgorithmsFor(p.outputType)) {}
    EncryptRun(const EncryptRun&) = delete;
    EncryptRun& operator=(const EncryptRun&) = delete;

    bool Has(int32_t bits) const { return isOutputType(prop.outputType, bits); }

    const _QUORVEX_PROP& prop;
    _QUORVEX_RESULT& result;
    const XencAlgorithms algorithms;
    // The chooser owns the certificates that recipients points to; it is declared earlier, so it
    // is destroyed after recipients.
    ChooseCertDlgMac chooser;
    std::vector<Crypto::CertificateMac*> recipients;  // owned by the chooser
    ContentKey key;
    std::string fileCipherValue;  // whole-file mode, until it is in the result
};

// The recipients in the order chosen, validated and reported; false with the error stored.
bool ChooseRecipients(EncryptRun& run) {
    QLOG("encryptX",
         "Checking if default certificate is specified, if not , showing selection "
         "dialog");
    // A dialog not answered with kChosen, or a selection left empty, stores the chooser's own
    // error through SetChooserError.
    const int answer = ShowChooser(run.chooser, run.prop, ChooseCertDlg::kModeEncrypt);
    if (answer != ChooseCertDlg::kChosen || run.chooser.GetSelectedCount() == 0) {
        QLOG("encryptX", answer != ChooseCertDlg::kChosen ? "Choose dialog returned invalid value"
                                                          : "Choose dialog has no certificates");
        SetChooserError(run.result, run.chooser);
        return false;
    }
    // A selection can be made while showing a certificate failed, and that failure code is stored
    // as it stands.
    if (run.chooser.GetResultCode() != ChooseCertDlg::kResultOk) {
        QLOG("encryptX", "Error while displaying the certificate");
        SetErrorCode(run.result, run.chooser.GetResultCode(), "");
        return false;
    }
    // Each recipient needs its entry; a sixth could be encrypted to but never reported.
    if (run.chooser.GetSelectedCount() > kQvexResultEntries) {
        QLOG("encryptX", "%d recipients chosen, at most %d are allowed",
             run.chooser.GetSelectedCount(), kQvexResultEntries);
        SetErrorCode(run.result, QVEX_RESULT_TOO_MANY_RECIPIENTS, QVEX_MSG_TOO_MANY_RECIPIENTS,
                     run.prop.lang);
        return false;
    }
    QLOG("encryptX", "Getting certificate information");
    for (int i = 0; i < run.chooser.GetSelectedCount(); ++i) {
        QLOG("encryptX", "Getting certificate properties for certificate %d", i);
        Crypto::CertificateMac* certificate = run.chooser.GetSelected(i);
        // A null entry is skipped and gets neither a certInfo entry nor an EncryptedKey, so
        // infoCount can end up below the selected count.
        if (!certificate) continue;
        QLOG("encryptX", "Validating certificate status for certificate %d", i);
        certificate->Validate(run.Has(QVEX_OPTION_CHECK_CRL));
        QLOG("encryptX", "Certificate status examined,populating structure");
        // infoCount indexes the next free entry, and the count check above keeps it below
        // kQvexResultEntries.
        QvexCertInfo::PopulateCertInfo(certificate, run.result.certInfo[run.result.infoCount],
                                       run.prop.outputType);
        ++run.result.infoCount;
        QLOG("encryptX", "Structure populated.");
        // recipients keeps the chooser's order, which becomes the order of the EncryptedKey
        // elements.
        run.recipients.push_back(certificate);
    }
    return true;
}

// One EncryptedKey per recipient, in order, appended to `data`.
void AddRecipients(EncryptRun& run, XENCCipher& cipher, XENCEncryptedData& data) {
    for (std::size_t i = 0; i < run.recipients.size(); ++i) {
        Crypto::CertificateMac* certificate = run.recipients[i];
        QLOG("encryptX", "Creating asymetric key object for certificate %d", static_cast<int>(i));
        // Each recipient gets its own key-encryption key from its certificate, and the same
        // content key is wrapped again for each one.
        cipher.setKEK(new MacKeyRSA(certificate));
        QLOG("encryptX", "Getting certificate subject");
        const XmlString subject = Utf8ToXml(certificate->Subject());
        QLOG("encryptX", "Encrypting the symetric key");
        std::unique_ptr<XENCEncryptedKey> encryptedKey(
            cipher.encryptKey(run.key.bytes.data(), static_cast<unsigned int>(run.key.bytes.size()),
                              run.algorithms.keyTransport));
        // Recipient carries the certificate's subject, so that decryption can match the key
        // against a chosen certificate.
        encryptedKey->setRecipient(subject.c_str());
        // The pointer is kept before release, so that KeyInfo can still be added once data owns
        // the key.
        XENCEncryptedKey* appended = encryptedKey.get();
        data.appendEncryptedKey(encryptedKey.release());
        QLOG("encryptX", "Including KeyInfoEnc node");
        // This runs after appending, so the KeyInfo goes onto the key already inside the
        // EncryptedData.
        QvexKeyInfo::includeInKeyInfoEnc(certificate, appended, run.prop.outputType);
    }
}

void MakeContentKey(EncryptRun& run, XENCCipher& cipher) {
    QLOG("encryptX", "Creating random symmetric key");
    // The length comes from the algorithm set, for example 32 bytes for AES-256.
    run.key.bytes.assign(run.algorithms.keyBytes, 0);
    XSECCryptoProvider* crypto = XSECPlatformUtils::g_cryptoProvider;
    // Random bytes from the crypto provider overwrite the zero fill, and run.key keeps them for
    // streaming a whole file and for wrapping to each recipient.
    crypto->getRandom(run.key.bytes.data(), static_cast<unsigned int>(run.key.bytes.size()));
    std::unique_ptr<XSECCryptoSymmetricKey> key(crypto->keySymmetric(run.algorithms.keyType));
    key->setKey(run.key.bytes.data(), static_cast<unsigned int>(run.key.bytes.size()));
    // The library's symmetric key gets a copy of the bytes and is handed to the cipher, which
    // element encryption uses.
    cipher.setKey(key.release());
}

// Stands for the file's cipher value in the document until it is serialised: not Base64,
// so no other cipher value can contain it.
constexpr char kFileCipherValue[] = "QUORVEX-FILE-CIPHER-VALUE";

// The bytes of the file, streamed into run.fileCipherValue; the EncryptedData carries a
// placeholder that SpliceFileCipherValue replaces. False with -81 stored when they cannot
// be read.
bool EncryptFile(EncryptRun& run, XENCCipher& cipher, xercesc::DOMDocument& document) {
    QLOG("encryptX", "Encrypting whole file");
    try {
        // A failure to open or read the file surfaces as XMLException and is stored below as the
        // unreadable-input error.
        const std::unique_ptr<QvexInputStream> input =
            QvexInputStream::Open(RecordText(run.prop.cXMLFiles));
        // The whole cipher value is built as Base64 text outside the DOM, so the serializer never
        // has to copy it.
        run.fileCipherValue = EncryptStreamToBase64(*input, run.key.bytes, run.algorithms);
    } catch (const xercesc::XMLException& e) {
        QLOG("encryptX", "The file cannot be read - %s", XmlToUtf8(e.getMessage()).c_str());
        SetErrorCode(run.result, QVEX_RESULT_INPUT_UNREADABLE, QVEX_MSG_INPUT_UNREADABLE,
                     run.prop.lang);
        return false;
    }
    // The element holds only the placeholder text, which serialises unchanged because it is made
    // of letters and hyphens.
    XENCEncryptedData* data = cipher.createEncryptedData(
        XENCCipherData::VALUE_TYPE, run.algorithms.content, Utf8ToXml(kFileCipherValue).c_str());
    QLOG("encryptX", "Seting the document MIME type");
    const std::string mimeType = getMimeType(RecordText(run.prop.cXMLFiles));
    // An extension that is not in the table gets no MimeType attribute.
    if (!mimeType.empty() && mimeType != "Unknown") data->setMimeType(Utf8ToXml(mimeType).c_str());
    QLOG("encryptX", "Replacing the document element");
    xercesc::DOMElement* placeholder = document.getDocumentElement();
    // The empty ADoc root that Run created is swapped for the EncryptedData and released, so the
    // document then holds only the EncryptedData.
    document.replaceChild(data->getElement(), placeholder)->release();
    QLOG("encryptX", "Retrieving the encrypted data");
    // The recipient keys are added after the element is already in the document.
    AddRecipients(run, cipher, *data);
    return true;
}

// Puts the file's cipher value in place of its placeholder in the serialised result.
void SpliceFileCipherValue(EncryptRun& run) {
    const std::string_view xml(run.result.cXML, static_cast<std::size_t>(run.result.xmlLength));
    // Only EncryptFile can have written this text, since Base64 never contains a hyphen.
    const std::size_t at = xml.find(kFileCipherValue);
    if (at == std::string_view::npos)
        throw XSECException(XSECException::CipherValueError, "The file's cipher value was lost");
    const std::size_t placeholder = sizeof kFileCipherValue - 1;
    // For example, a 300-byte result, the 25-byte placeholder and a 4 000-character value give 300
    // - 25 + 4 000 = 4 275 bytes.
    const std::size_t length = xml.size() - placeholder + run.fileCipherValue.size();
    // The 5 extra bytes match getXMLResult's allocation: one for the NUL and four spare.
    std::unique_ptr<char[]> spliced(new char[length + 5]);
    char* out = std::copy(xml.begin(), xml.begin() + at, spliced.get());
    out = std::copy(run.fileCipherValue.begin(), run.fileCipherValue.end(), out);
    out = std::copy(xml.begin() + at + placeholder, xml.end(), out);
    *out = 0;
    // The old result is freed only once the new one is complete, so a throw before this point
    // leaves cXML as it was.
    FreeStringX(run.result.cXML);
    run.result.cXML = spliced.release();
    run.result.xmlLength = static_cast<int64_t>(length);
    // Swapping with an empty string frees the memory of the value, not just its length.
    std::string().swap(run.fileCipherValue);
}

// An element selected for its content has none.
struct EmptyContent {};

// The selected elements, in place; false with -82 stored when a path selects nothing or
// an element whose content is to be encrypted has none.
bool EncryptNodes(EncryptRun& run, XENCCipher& cipher, xercesc::DOMDocument& document) {
    QLOG("encryptX", "Encrypting XML nodes");
    QLOG("encryptX", "Parsing node paths");
    const bool content = run.Has(QVEX_OPTION_ENCRYPT_CONTENT);
    int selected = 0;
    try {
        // WalkEncryptionPaths calls the lambda for each selected element and returns how many
        // elements it selected, and a throw from the lambda stops the walk.
        selected = WalkEncryptionPaths(
            &document, RecordText(run.prop.cXmlNodePaths), [&](xercesc::DOMElement* element) {
                QLOG("encryptX", "Found node to encrypt");
                if (content) {
                    QLOG("encryptX", "Encrypting the element content");
                    // Nothing to hide, and nothing the library can encrypt.
                    if (!element->hasChildNodes()) throw EmptyContent{};
                    // Each call leaves its EncryptedData in the cipher, where getEncryptedData
                    // returns it for the recipient keys.
                    cipher.encryptElementContent(element, run.algorithms.content);
                } else {
                    QLOG("encryptX", "Encrypting the whole element");
                    cipher.encryptElement(element, run.algorithms.content);
                }
                AddRecipients(run, cipher, *cipher.getEncryptedData());
                QLOG("encryptX", "Creating new tree walker");
            });
    } catch (const EmptyContent&) {
        QLOG("encryptX", "The selected element has no content to encrypt");
        SetErrorCode(run.result, QVEX_RESULT_NOTHING_SELECTED, QVEX_MSG_NO_CONTENT, run.prop.lang);
        return false;
    }
    // A negative return is treated the same as zero selected elements.
    if (selected <= 0) {
        QLOG("encryptX", "A node path selects no element");
        SetErrorCode(run.result, QVEX_RESULT_NOTHING_SELECTED, QVEX_MSG_NOTHING_SELECTED,
                     run.prop.lang);
        return false;
    }
    return true;
}

// Every step up to the serialised result; false when one stopped with its error stored.
// Raises the libraries' exceptions, which encryptX maps to codes.
bool Run(EncryptRun& run) {
    QLOG("encryptX", "Initializing data");
    QLOG("encryptX", "Processing parameters");
    // An empty node-path text chooses whole-file mode; otherwise the paths pick elements in the
    // parsed document.
    const bool wholeFile = RecordText(run.prop.cXmlNodePaths).empty();
    QLOG("encryptX", "Initializing dialogs");
    QLOG("encryptX", "Initializing result structures");
    // Recipients are chosen before any input is read, so a cancelled dialog never parses or opens
    // the file.
    if (!ChooseRecipients(run)) return false;

    Document document;
    const XMLCh* encoding = nullptr;
    XmlString inputEncoding;
    std::size_t documentBytes = 0;
    if (wholeFile) {
        QLOG("encryptX", "Creating empty XML document");
        xercesc::DOMImplementation* dom =
            xercesc::DOMImplementationRegistry::getDOMImplementation(u"Core");
        // This root is only a placeholder, which EncryptFile replaces.
        document.reset(dom->createDocument(nullptr, u"ADoc", nullptr));
    } else {
        QLOG("encryptX", "Initializing the DOM parser");
        // The parser is local to this branch, and adoptDocument moves the document out so that it
        // outlives the parser.
        LimitedDOMParser parser;
        QLOG("encryptX", "Parsing the XML");
        if (!parseXML(parser, RecordText(run.prop.cXMLFiles), run.result)) return false;
        QLOG("encryptX", "Getting the DOM tree from the document");
        document.reset(parser.adoptDocument());
        documentBytes = parser.DocumentBytes();
        QLOG("encryptX", "Retrieving the encoding");
        if (const XMLCh* e = document->getInputEncoding()) {
            // The source's encoding is copied and then used for the output, so the result keeps
            // the encoding the input had.
            inputEncoding = e;
            encoding = inputEncoding.c_str();
        }
    }

    XSECProvider provider;
    // The cipher is released through provider, which is declared first and therefore destroyed
    // after the cipher.
    XmlHandles::CipherPtr cipher(provider.newCipher(document.get()),
                                 XmlHandles::ReleaseCipher{&provider});
    // The content key must exist before either mode encrypts with it or wraps it.
    MakeContentKey(run, *cipher);
    if (!(wholeFile ? EncryptFile(run, *cipher, *document) : EncryptNodes(run, *cipher, *document)))
        return false;
    QLOG("encryptX", "Getting XML result");
    // In whole-file mode documentBytes stays 0, because the document holds only a placeholder
    // until the splice.
    getXMLResult(document.get(), encoding, run.result, documentBytes);
    // The splice must follow serialisation, because the placeholder exists only in the serialised
    // text.
    if (wholeFile) SpliceFileCipherValue(run);
    QLOG("encryptX", "Releasing the document");
    return true;
}

void ShowStatus(EncryptRun& run) {
    QLOG("encryptX", "Showing the status dialog (if necessary)");
    // The dialog is shown only after success, only when the option is set, and only for the first
    // recipient.
    if (!run.Has(QVEX_OPTION_SHOW_STATUS) || run.recipients.empty()) return;
    QLOG("encryptX", "Showing signing status dialog");
    StatusSigDlgMac dialog;
    dialog.ShowDialog(run.recipients.front(), run.prop.outputType);
}

}  // namespace

_QUORVEX_RESULT encryptX(_QUORVEX_PROP prop) {
    _QUORVEX_RESULT result;
    QLOG("encryptX", "Entering function");
    // Messages stored later in the call are loaded in prop.lang.
    MsgLoaderFile::Instance()->SetLanguage(prop.lang);
    InitResult(result, true);
    try {
        // run holds references to prop and result, both of which outlive it in this frame.
        EncryptRun run(prop, result);
        try {
            if (Run(run)) ShowStatus(run);
        } catch (const XSECException& e) {
            const std::string message = XmlToUtf8(e.getMsg());
            QLOG("encryptX", "encryptX Exception - %s", message.c_str());
            SetErrorCode(result, QVEX_RESULT_CRYPTO_EXCEPTION, message);
        } catch (const XSECCryptoException& e) {
            QLOG("encryptX", "encryptX Exception - %s", e.getMsg());
            SetErrorCode(result, QVEX_RESULT_CRYPTO_EXCEPTION, e.getMsg());
        }
    } catch (const std::exception& e) {
        QLOG("encryptX", "encryptX - exception %s, cause %s", typeid(e).name(), e.what());
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, "");
    } catch (...) {
        QLOG("encryptX", "encryptX - Unknown exception");
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, "");
    }
    // When an error was stored, any output is dropped here, so a failed call returns no cXML.
    DropOutputOnFailure(result);
    QLOG("encryptX", "encryptX - returning populated result with code %d\n\n", result.error);
    // SetErrorCode keeps the first error of the operation, so this stores success only when no
    // earlier step stored an error.
    SetErrorCode(result, QVEX_RESULT_SUCCESS, "");
    return result;
}

// signX: the order of the steps, the choice of algorithms and the mapping of every failure
// to its result code. The shapes are in SignShapes.cpp, the signer in SignSigner.cpp.
#include "engine/Sign.h"

#include <openssl/crypto.h>

#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/enc/XSECCryptoKeyHMAC.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/framework/XSECEnv.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "engine/KeyLock.h"
#include "engine/QvexCode.h"
#include "engine/SignContext.h"
#include "engine/SignHash.h"
#include "engine/SignSigner.h"
#include "platform/keystore/IdentityScope.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"
#include "xades/XAdESConstants.h"
#include "xmlsec/CanonicalTransform.h"
#include "xmlsec/MacKeyRSA.h"
#include "xmlsec/QvexURIResolver.h"
#include "xmlsec/StreamedReferenceTransform.h"

namespace {

// The three signature-form bits; outside template mode CheckOptions accepts exactly one of them.
constexpr int32_t kModeBits = QVEX_OPTION_DETACHED | QVEX_OPTION_ENVELOPED | QVEX_OPTION_ENVELOPING;

// Case-insensitive prefix test that is false when the text is shorter than the prefix; for example
// "xml:<a/>" matches "XML:".
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Empty items are dropped, so "a;;b;" gives {"a", "b"} and "" gives no items. The loop runs while
// start <= size so a last item without a trailing separator is still taken; start = end + 1 then
// passes the size and ends the loop.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// Builds the id list the SignContext's id generator starts from: cURIId, plus, for XADES_ESLOG
// only, one more entry that names SignedPropertiesId and the XAdES SignedProperties element.
std::string EslogIds(const _QUORVEX_PROP& prop) {
    std::string ids = RecordText(prop.cURIId);
    if (RecordText(prop.cSignatureType) == "XADES_ESLOG")
        ids += std::string("SignedPropertiesId;##") + XAdES::kNamespaceUri + "SignedProperties;";
    return ids;
}

// Combinations no signature can be made from; checked before anyone is asked to choose a
// certificate. False with the error stored.
bool CheckOptions(const _QUORVEX_PROP& prop, _QUORVEX_RESULT& result) {
    const int32_t type = prop.outputType;
    const int32_t mode = type & kModeBits;
    // Signing by hash needs the mode to be exactly DETACHED and no template; DETACHED|ENVELOPED
    // fails here because the masked mode is then 0x3.
    if ((type & QVEX_OPTION_SIGN_HASH) &&
        (mode != QVEX_OPTION_DETACHED || (type & QVEX_OPTION_TEMPLATE))) {
        SetErrorCode(result, QVEX_RESULT_NO_SIGNATURE_FORM,
                     "QVEX_OPTION_SIGN_HASH needs QVEX_OPTION_DETACHED");
        return false;
    }
    if (RecordText(prop.cSignatureType) == "XADES_ESLOG" &&
        !RecordText(prop.cHmacPassword).empty()) {
        SetErrorCode(result, QVEX_RESULT_NO_SIGNATURE_FORM,
                     "XADES_ESLOG needs a certificate and cannot be signed with an HMAC password");
        return false;
    }
    // Template mode completes the signature the document holds: no mode bit is read.
    if (type & QVEX_OPTION_TEMPLATE) return true;
    // Zero or several form bits fail: 0x0, 0x3 and 0x5 all reach the message-number error.
    if (mode != QVEX_OPTION_DETACHED && mode != QVEX_OPTION_ENVELOPED &&
        mode != QVEX_OPTION_ENVELOPING) {
        SetErrorCode(result, QVEX_RESULT_NO_SIGNATURE_FORM, QVEX_MSG_NO_SIGNATURE_FORM, prop.lang);
        return false;
    }
    return true;
}

// Rows are tried in order SHA-256, SHA-384, SHA-512, then the bit-0 row, which always matches as a
// fallback. The first match wins, so SHA256|SHA512 gives SHA-256. With sign by hash, only the
// fallback row can match, so SHA-1 is chosen. `hmac` picks the HMAC column instead of the RSA one.
void ChooseAlgorithms(SignContext& ctx, bool hmac) {
    struct Row {
        int32_t bit;
        const XMLCh* digest;
        const XMLCh* rsa;
        const XMLCh* mac;
    };
    const Row rows[] = {
        {QVEX_OPTION_SHA256, DSIGConstants::s_unicodeStrURISHA256,
         DSIGConstants::s_unicodeStrURIRSA_SHA256, DSIGConstants::s_unicodeStrURIHMAC_SHA256},
        {QVEX_OPTION_SHA384, DSIGConstants::s_unicodeStrURISHA384,
         DSIGConstants::s_unicodeStrURIRSA_SHA384, DSIGConstants::s_unicodeStrURIHMAC_SHA384},
        {QVEX_OPTION_SHA512, DSIGConstants::s_unicodeStrURISHA512,
         DSIGConstants::s_unicodeStrURIRSA_SHA512, DSIGConstants::s_unicodeStrURIHMAC_SHA512},
        {0, DSIGConstants::s_unicodeStrURISHA1, DSIGConstants::s_unicodeStrURIRSA_SHA1,
         DSIGConstants::s_unicodeStrURIHMAC_SHA1},
    };
    // Signing by hash digests and signs the SignedInfo with SHA-1 whatever the digest bits
    // say; the SignatureMethod must name what the value really is.
    const bool signHash = ctx.Has(QVEX_OPTION_SIGN_HASH);
    for (const Row& row : rows) {
        if (row.bit == 0 || (!signHash && ctx.Has(row.bit))) {
            ctx.digest = row.digest;
            ctx.signatureMethod = hmac ? row.mac : row.rsa;
            break;
        }
    }
    // Exclusive canonicalization without comments when signing by hash, inclusive without comments
    // otherwise.
    ctx.canonicalization = signHash ? DSIGConstants::s_unicodeStrURIEXC_C14N_NOC
                                    : DSIGConstants::s_unicodeStrURIC14N_NOC;
}

// Converts both the UTF-8 name and the value to XMLCh before setting the attribute.
void SetAttribute(xercesc::DOMElement* element, const char* name, const std::string& value) {
    element->setAttribute(Utf8ToXml(name).c_str(), Utf8ToXml(value).c_str());
}

// Searches by qualified tag name, "ds:" + localName unless NO_DS_PREFIX, so it matches only
// elements written with that exact prefix. Only the first match gets Id = prefix + UUID; nothing
// happens when there is none.
void MarkWithUuid(SignContext& ctx, const char* localName, const char* prefix) {
    const std::string name =
        std::string(ctx.Has(QVEX_OPTION_NO_DS_PREFIX) ? "" : "ds:") + localName;
    xercesc::DOMNodeList* found =
        ctx.signatureElement->getElementsByTagName(Utf8ToXml(name).c_str());
    if (found && found->getLength() > 0) {
        SetAttribute(static_cast<xercesc::DOMElement*>(found->item(0)), "Id",
                     prefix + MakeUuidString());
    }
}

// The qualifying properties must name the signature they qualify, whichever Id it ended
// up with (the page's cSigId, a UUID or the default).
void PointQualifyingPropertiesAtSignature(xercesc::DOMElement* signature) {
    // Matches by namespace, so any prefix on QualifyingProperties works. Nothing is set when there
    // is no such element or the signature has no or an empty Id; only the first one found gets
    // Target "#" + Id.
    xercesc::DOMNodeList* found =
        signature->getElementsByTagNameNS(XAdES::kNamespace, u"QualifyingProperties");
    const XMLCh* id = signature->getAttribute(u"Id");
    if (!found || found->getLength() == 0 || id == nullptr || *id == 0) return;
    static_cast<xercesc::DOMElement*>(found->item(0))
        ->setAttribute(u"Target", (u"#" + std::u16string(id)).c_str());
}

// The signature value over the caller's references, then the output; false with the error
// stored when the key could not sign (the key's lock first, when the user left it locked).
bool FinishSignByHash(SignContext& ctx, const XSECCryptoKey* key) {
    // SignedInfo is looked up by the same prefixed name the signature was written with; when none
    // is found, a null element is passed on to SignOnlySignedInfo.
    const bool noPrefix = ctx.Has(QVEX_OPTION_NO_DS_PREFIX);
    xercesc::DOMNodeList* found = ctx.signatureElement->getElementsByTagName(
        Utf8ToXml(noPrefix ? "SignedInfo" : "ds:SignedInfo").c_str());
    auto* signedInfo = found && found->getLength() > 0
                           ? static_cast<xercesc::DOMElement*>(found->item(0))
                           : nullptr;
    if (!SignOnlySignedInfo(ctx.signature, ctx.signatureElement, signedInfo, key, noPrefix)) {
        ReportKeyLock(ctx.result, ctx.certificate, ctx.prop.lang);
        SetErrorCode(ctx.result, QVEX_RESULT_SIGNATURE_VALUE_FAILED,
                     QVEX_MSG_SIGNATURE_VALUE_FAILED, ctx.prop.lang);
        return false;
    }
    QLOG("signX", "Replacing signature for signByHash");
    // On success the signature document replaces the root, and the result is serialised with no
    // output encoding.
    SignReplaceRoot(ctx);
    getXMLResult(ctx.document, nullptr, ctx.result, ctx.parser.DocumentBytes());
    QLOG("signX", "Releasing the signature obejct");
    return true;
}

// The steps after the signer is known; false when one stopped with an error.
bool BuildAndSign(SignContext& ctx, std::unique_ptr<XSECCryptoKey> key, bool& signing) {
    // The XADES_ESLOG type changes the Id registration, the default signature Id and the
    // QualifyingProperties Target below.
    const bool eslog = RecordText(ctx.prop.cSignatureType) == "XADES_ESLOG";
    if (ctx.Has(QVEX_OPTION_TEMPLATE)) {
        if (!SignTemplate(ctx)) return false;
    } else {
        QLOG("signX", "Entering nontemplate signing mode");
        ctx.signature = ctx.provider.newSignature();
        // Drops any earlier registration of the name before adding it again, then turns on Id
        // lookup by attribute name.
        ctx.signature->deregisterIdAttributeName(Utf8ToXml(ctx.idAttribute).c_str());
        ctx.signature->registerIdAttributeName(Utf8ToXml(ctx.idAttribute).c_str());
        ctx.signature->setIdByAttributeName(true);
        // The signed properties carry "Id" whatever name the page chose.
        if (eslog && ctx.idAttribute != "Id")
            ctx.signature->registerIdAttributeName(Utf8ToXml("Id").c_str());
        ctx.signature->setPrettyPrint(ctx.Has(QVEX_OPTION_PRETTY_PRINT));
        if (!ctx.Has(QVEX_OPTION_NO_DS_PREFIX))
            ctx.signature->setDSIGNSPrefix(Utf8ToXml("ds").c_str());
        // Detached without node paths, like enveloping and sign by hash, needs a separate document
        // made to hold the signature.
        const bool detachedType2 =
            ctx.Has(QVEX_OPTION_DETACHED) && RecordText(ctx.prop.cXmlNodePaths).empty();
        const bool signHash = ctx.Has(QVEX_OPTION_SIGN_HASH);
        if (ctx.Has(QVEX_OPTION_ENVELOPING) || detachedType2 || signHash)
            SignCreateSignatureDocument(ctx);
        bool built = false;
        // ENVELOPING is tested before ENVELOPED and sign by hash before plain detached.
        // CheckOptions has already ensured that exactly one form bit is set and that sign by hash
        // goes only with DETACHED.
        if (ctx.Has(QVEX_OPTION_ENVELOPING)) {
            built = SignEnveloping(ctx);
        } else if (ctx.Has(QVEX_OPTION_ENVELOPED)) {
            built = SignEnveloped(ctx);
        } else if (signHash) {
            QLOG("signX", "Doing DETACHED only hashes signature");
            built = SignHash(&ctx.prop, ctx.signature, ctx.signatureElement, &ctx.result);
        } else {
            built = SignDetached(ctx);
        }
        // Further input files are added only after the first form built successfully; either
        // failure keeps its stored error.
        if (!built || !SignFurtherFiles(ctx)) return false;
        QLOG("signX", "Setting the ID element");
        // A page-supplied cSigId wins over the ESLOG default "SignatureId". Both are overwritten
        // later when UUID_IDS is set.
        if (!RecordText(ctx.prop.cSigId).empty())
            SetAttribute(ctx.signatureElement, "Id", ctx.prop.cSigId);
        else if (eslog)
            // The qualifying properties name their signature "#SignatureId".
            SetAttribute(ctx.signatureElement, "Id", "SignatureId");
        ctx.signatureElement->setAttributeNS(xercesc::XMLUni::fgXMLNSURIName,
                                             Utf8ToXml("xmlns:xds").c_str(),
                                             Utf8ToXml(XAdES::kNamespaceUri).c_str());
    }
    QLOG("signX", "Adding KeyInfo (if necessary)");
    // KeyInfo is written only for a chosen certificate, so HMAC signatures get none.
    if (ctx.certificate) SignAddKeyInfo(ctx);
    QLOG("signX", "Setting signing key");
    // The signature takes the key over from the unique_ptr; the raw pointer stays usable for
    // FinishSignByHash while the signature lives.
    const XSECCryptoKey* signingKey = key.get();
    ctx.signature->setSigningKey(key.release());
    // Runs after the Id above was set, so with UUID_IDS the signature always gets "Signature-" +
    // UUID, whatever cSigId said. It is skipped in template mode, which keeps the template's own
    // Ids.
    if (ctx.Has(QVEX_OPTION_UUID_IDS) && !ctx.Has(QVEX_OPTION_TEMPLATE)) {
        QLOG("signX", "Using UUID generated Ids");
        SetAttribute(ctx.signatureElement, "Id", "Signature-" + MakeUuidString());
        MarkWithUuid(ctx, "SignedInfo", "SignedInfo-");
        MarkWithUuid(ctx, "SignatureValue", "SignatureValue-");
    }
    // A streamed input gets the streamed reference transform over its canonical form. Otherwise
    // the canonical transform is installed, except in template mode, where neither is.
    if (ctx.streamed)
        StreamedReferenceTransform::UseFor(ctx.signature, ctx.streamed->Canonical());
    else if (!ctx.Has(QVEX_OPTION_TEMPLATE))
        CanonicalTransform::UseFor(ctx.signature);
    // Done after every change to the signature's Id, so the Target names the final one.
    if (eslog) PointQualifyingPropertiesAtSignature(ctx.signatureElement);
    if (ctx.Has(QVEX_OPTION_SIGN_HASH)) return FinishSignByHash(ctx, signingKey);
    // A node path that selects nothing, inline XML without a node path or an empty input
    // leaves SignedInfo without references: a signature over nothing must not pass for one.
    const DSIGReferenceList* references = ctx.signature->getReferenceList();
    if (references == nullptr || references->getSize() == 0) {
        SetErrorCode(ctx.result, QVEX_RESULT_NODE_PATH_FAILED,
                     QVEX_MSG_SIGNATURE_WITHOUT_REFERENCES, ctx.prop.lang);
        return false;
    }
    QLOG("signX", "Signing the XML");
    // The local resolver lives on the stack and is only used during sign() below; the context's
    // generic resolver is used instead when genericResolver is set.
    QvexURIResolver resolver;
    if (ctx.genericResolver)
        ctx.signature->setURIResolver(&ctx.generic);
    else
        ctx.signature->setURIResolver(&resolver);
    // Tells signX's handlers whether an exception came from sign() itself (SIGNATURE_LIBRARY) or
    // from an earlier step (SIGNATURE_EXCEPTION). A throwing sign() leaves it true.
    signing = true;
    ctx.signature->sign();
    signing = false;
    // Streamed input is never parsed into the output. The result is the input up to
    // streamedInsertAt, then the serialised signature element, then the rest; with
    // streamedInsertAt 10, the signature follows the first 10 bytes.
    if (ctx.streamed) {
        const std::string_view input = ctx.streamedInput;
        getXMLResultBetween(ctx.signatureElement, input.substr(0, ctx.streamedInsertAt),
                            input.substr(ctx.streamedInsertAt), ctx.result);
    } else {
        // An output encoding is passed only when the context has one; otherwise null is passed.
        getXMLResult(ctx.document, ctx.hasOutputEncoding ? ctx.outputEncoding.c_str() : nullptr,
                     ctx.result, ctx.parser.DocumentBytes());
    }
    QLOG("signX", "Releasing the signature obejct");
    return true;
}

// Every step up to the serialised result; false when one stopped with its error stored.
// Raises the libraries' exceptions, which signX maps to codes.
bool Run(const _QUORVEX_PROP& prop, const char* idAttributeName, _QUORVEX_RESULT& result,
         SignSigner& signer, bool& signing) {
    // Invalid option combinations fail before any certificate dialog is shown.
    if (!CheckOptions(prop, result)) return false;
    // ID_LOWERCASE forces the attribute name "id" over whatever idAttributeName holds.
    const std::string idAttribute =
        (prop.outputType & QVEX_OPTION_ID_LOWERCASE) ? "id" : RecordText(idAttributeName);
    QLOG("signX", "Initializing the id generator from prop.cURIId...");
    SignContext ctx(prop, result, idAttribute);
    ctx.inputs = RecordText(prop.cXMLFiles);
    // Inline "XML:" or "BASE64:" input is one document and is not split at ';'.
    ctx.inlineXml = StartsWithNoCase(ctx.inputs, "XML:");
    ctx.inlineBase64 = StartsWithNoCase(ctx.inputs, "BASE64:");
    if (!ctx.inlineXml && !ctx.inlineBase64) {
        QLOG("signX", "Tokenizing cXMLFiles...");
        ctx.files = Split(ctx.inputs, ';');
    }
    // Node paths are separated by '@'; they are not read at all when signing by hash.
    if (!(prop.outputType & QVEX_OPTION_SIGN_HASH)) {
        QLOG("signX", "Tokenizing cXmlNodePaths...");
        ctx.paths = Split(RecordText(prop.cXmlNodePaths), '@');
    }
    QLOG("signX", "Parameters parsed");
    QLOG("signX", "Starting signing process");

    std::unique_ptr<XSECCryptoKey> key;
    std::string password = RecordText(prop.cHmacPassword);
    // The key object keeps its own copy; this one must not linger in freed memory.
    struct Cleanse {
        std::string& text;
        ~Cleanse() { OPENSSL_cleanse(text.data(), text.size()); }
    } cleanse{password};
    // An empty password means certificate signing: Choose and then Check must both succeed, else
    // their stored error ends the run. The RSA key object is built from the chosen certificate. A
    // non-empty password becomes the HMAC key bytes.
    if (password.empty()) {
        QLOG("signX", "Showing certificate selection dialog");
        if (!signer.Choose(prop, result) || !signer.Check(prop.outputType, result)) return false;
        ctx.certificate = signer.certificate();
        key = std::make_unique<MacKeyRSA>(ctx.certificate);
    } else {
        QLOG("signX", "Creating HMAC signing object");
        std::unique_ptr<XSECCryptoKeyHMAC> mac(XSECPlatformUtils::g_cryptoProvider->keyHMAC());
        mac->setKey(reinterpret_cast<unsigned char*>(password.data()),
                    static_cast<unsigned int>(password.size()));
        key = std::move(mac);
    }
    QLOG("signX", "Creating the parser");
    QLOG("signX", "Parser created");
    QLOG("signX", "Creating implementation object");
    // The HMAC columns are used exactly when a password was given.
    ChooseAlgorithms(ctx, !password.empty());
    return BuildAndSign(ctx, std::move(key), signing);
}

}  // namespace

// The id generator is seeded from EslogIds, which adds the ESLOG entry when needed.
SignContext::SignContext(const _QUORVEX_PROP& p, _QUORVEX_RESULT& r, const std::string& idAttr)
    : prop(p), result(r), idAttribute(idAttr), ids(EslogIds(p).c_str()) {}

// Only a signature that was actually created is released, through the provider that made it.
SignContext::~SignContext() {
    if (signature) provider.releaseSignature(signature);
}

// The result is initialised before the try block, and the signer lives outside it, so every
// handler can read the chosen certificate for ReportKeyLock. The identity scope spans the whole
// call.
_QUORVEX_RESULT signX(_QUORVEX_PROP prop, const char* idAttributeName) {
    _QUORVEX_RESULT result;
    QLOG("signX", "Entering function");
    MsgLoaderFile::Instance()->SetLanguage(prop.lang);
    InitResult(result, true);
    QLOG("signX", "Result initialized");
    const ::Platform::IdentityScope identities;
    SignSigner signer;
    bool signing = false;
    try {
        // SUCCESS is stored only when Run returns true; on false, the error Run stored stays.
        if (Run(prop, idAttributeName, result, signer, signing))
            SetErrorCode(result, QVEX_RESULT_SUCCESS, "");
    } catch (const XSECException& e) {
        const std::string message = XmlToUtf8(e.getMsg());
        QLOG("signX", "signX exception - %s", message.c_str());
        ReportKeyLock(result, signer.certificate(), prop.lang);
        SetErrorCode(result,
                     signing ? QVEX_RESULT_SIGNATURE_LIBRARY : QVEX_RESULT_SIGNATURE_EXCEPTION,
                     message);
    } catch (const XSECCryptoException& e) {
        QLOG("signX", "signX exception - %s", e.getMsg());
        ReportKeyLock(result, signer.certificate(), prop.lang);
        SetErrorCode(result,
                     signing ? QVEX_RESULT_SIGNATURE_LIBRARY : QVEX_RESULT_SIGNATURE_EXCEPTION,
                     e.getMsg());
    } catch (const xercesc::XMLException& e) {
        const std::string message = XmlToUtf8(e.getMessage());
        QLOG("signX", "signX - XML Exception %s", message.c_str());
        SetErrorCode(result, QVEX_RESULT_PARSE_ERROR, message);
    } catch (const xercesc::DOMException& e) {
        const std::string message = XmlToUtf8(e.getMessage());
        QLOG("signX", "signX DOM Exception - %s", message.c_str());
        SetErrorCode(
            result, QVEX_RESULT_DOM_EXCEPTION,
            "DOMException error code: " + std::to_string(e.code) + "\nMessage: " + message);
    } catch (const char* text) {
        QLOG("signX", "signX - BigInteger exception (or another char*) exception ");
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, text);
    } catch (const std::exception& e) {
        QLOG("signX", "signX - exception %s, cause %s", typeid(e).name(), e.what());
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, "");
    } catch (...) {
        QLOG("signX", "signX - Unknown exception");
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, "");
    }
    // Runs after every handler, so a failed result gives up its output whatever the cause.
    DropOutputOnFailure(result);
    // The status dialog appears only after success, with SHOW_STATUS set, and only for certificate
    // signing.
    if (result.error == QVEX_RESULT_SUCCESS && (prop.outputType & QVEX_OPTION_SHOW_STATUS) &&
        signer.certificate()) {
        QLOG("signX", "Showing signing status dialog");
        SignShowStatus(signer.certificate(), prop.outputType);
    }
    if (result.error == QVEX_RESULT_SUCCESS)
        QLOG("signX", "signX - returning populated result, code %d", result.error);
    QLOG("signX", "signX - result code %d\n\n", result.error);
    return result;
}

/*
 * Makes and checks XML timestamps from a timestamp authority. timestampX takes the SHA-1 digest of
 * the input file, posts a TimeStampRequest with a nonce inside a SOAP envelope, and reads the
 * signature and TimeStampInfo out of the reply. It then verifies the token it received by calling
 * verifyTimestampX on it. verifyTimestampX first runs verifyX on the token, then parses the token
 * again and takes the TimeStampInfo only from an Object that the checked signature covers. It then
 * compares that digest with the input file's. Each entry point runs its work inside a catch-all,
 * and ReportException maps the exception to a result code; other failures set the error in the
 * result and return early.
 */
#include "engine/TimeStamp.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xsec/dsig/DSIGObject.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/framework/XSECProvider.hpp>

#include "crypto/mac/CertificateMac.h"
#include "engine/CertChooser.h"
#include "engine/LimitedDOMParser.h"
#include "engine/QvexCertInfo.h"
#include "engine/QvexCode.h"
#include "engine/TSAClient.h"
#include "engine/Verify.h"
#include "platform/AccessPolicy.h"
#include "platform/keystore/IdentityScope.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"
#include "timestamp/DateTime.h"
#include "timestamp/TimeStampInfo.h"
#include "timestamp/TimeStampProtocol.h"
#include "timestamp/TimeStampRequest.h"
#include "timestamp/TimeStampResponse.h"
#include "xmlsec/XmlHandles.h"
#include "xmlsec/XmlText.h"

using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

// The SOAP 1.1 envelope namespace, used both to build the request and to read the reply.
constexpr XMLCh kSoapNamespace[] = u"http://schemas.xmlsoap.org/soap/envelope/";
// The chooser's purpose bit for a client certificate towards a timestamp authority.
constexpr int kClientCertificateMode = 8;

// A null node is never a match, so callers can pass the result of a failed search straight in.
bool IsElement(const DOMNode* node, const XMLCh* ns, const XMLCh* localName) {
    return node && node->getNodeType() == DOMNode::ELEMENT_NODE &&
           xercesc::XMLString::equals(node->getNamespaceURI(), ns) &&
           xercesc::XMLString::equals(node->getLocalName(), localName);
}

// `root` itself when it is the element asked for, else its first such descendant.
DOMElement* FindSelfOrDescendant(DOMElement* root, const XMLCh* ns, const XMLCh* localName) {
    return IsElement(root, ns, localName) ? root : findDescendant(root, ns, localName);
}

// Looks only at direct children. ReadReply passes a null namespace to find the unqualified
// faultstring.
DOMElement* FirstChildElement(const DOMNode* parent, const XMLCh* ns, const XMLCh* localName) {
    for (DOMNode* child = parent ? parent->getFirstChild() : nullptr; child;
         child = child->getNextSibling()) {
        if (IsElement(child, ns, localName)) return static_cast<DOMElement*>(child);
    }
    return nullptr;
}

// Returns the first child element of any name, skipping text and comment nodes.
DOMElement* FirstChildElement(const DOMNode* parent) {
    for (DOMNode* child = parent ? parent->getFirstChild() : nullptr; child;
         child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) return static_cast<DOMElement*>(child);
    }
    return nullptr;
}

// The SOAP 1.1 envelope (UTF-8 text) whose body holds tsa:service with the request.
std::string RequestEnvelope(const TimeStampRequest& request) {
    QLOG("timestampX", "Creating DOM tree");
    xercesc::DOMImplementation* implementation =
        xercesc::DOMImplementationRegistry::getDOMImplementation(u"Core");
    XmlHandles::Ptr<DOMDocument> document(
        implementation->createDocument(kSoapNamespace, u"SOAP-ENV:Envelope", nullptr));
    DOMElement* body = document->createElementNS(kSoapNamespace, u"SOAP-ENV:Body");
    document->getDocumentElement()->appendChild(body);
    // The service element is qualified with the TSA service prefix and URN, and the request
    // element goes inside it.
    const XmlString service = XmlString(kTSAServicePrefix) + u":service";
    DOMElement* serviceElement = document->createElementNS(kTSAServiceURN, service.c_str());
    body->appendChild(serviceElement);
    serviceElement->appendChild(request.toElement(document.get()));

    XmlHandles::Ptr<xercesc::DOMLSSerializer> serializer(implementation->createLSSerializer());
    // The serializer writes no XML declaration, because the text is converted to UTF-8 below and a
    // UTF-8 declaration is put in front of it.
    serializer->getDomConfig()->setParameter(xercesc::XMLUni::fgDOMXMLDeclaration, false);
    XMLCh* text = serializer->writeToString(document.get());
    std::string envelope;
    // The serializer's string is released even when the conversion throws.
    try {
        envelope = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + XmlToUtf8(text);
    } catch (...) {
        xercesc::XMLString::release(&text);
        throw;
    }
    xercesc::XMLString::release(&text);
    return envelope;
}

// The reply's parsed document (held by `parser`) and the first element of its SOAP body.
struct SoapBody {
    std::unique_ptr<LimitedDOMParser> parser;
    DOMElement* element = nullptr;
};

[[noreturn]] void ReplyFailure(const std::string& text) {
    throw TSAExchangeError(QVEX_RESULT_UNCLASSIFIED, 0, text);
}

// Reads the authority's reply; raises TSAExchangeError with the reason when it holds no
// SOAP body element to read (a fault, an HTTP error, a text that is not a SOAP envelope).
SoapBody ReadReply(const TSAReply& reply) {
    // Only 2xx counts as success. For any other status, the status becomes the reason whenever the
    // reply gives none of its own.
    const bool httpOk = reply.httpStatus >= 200 && reply.httpStatus < 300;
    const std::string httpError = "HTTP error " + std::to_string(reply.httpStatus);
    SoapBody body{std::make_unique<LimitedDOMParser>(), nullptr};
    _QUORVEX_RESULT parsed;
    InitResult(parsed, false);
    // With a non-2xx status, a reply that is not XML is reported as the HTTP error instead of as
    // bad XML.
    if (!parseXML(*body.parser, "XML:" + reply.body, parsed)) {
        ReplyFailure(httpOk ? "The reply of the timestamp service is not XML" : httpError);
    }
    DOMElement* envelope = body.parser->getDocument()->getDocumentElement();
    if (!IsElement(envelope, kSoapNamespace, u"Envelope")) {
        ReplyFailure(httpOk ? "The reply of the timestamp service is not a SOAP 1.1 envelope"
                            : httpError);
    }
    DOMElement* soapBody = FirstChildElement(envelope, kSoapNamespace, u"Body");
    body.element = FirstChildElement(soapBody);
    // A SOAP fault is reported with its faultstring before the HTTP status is checked, so a fault
    // sent with an error status still shows the authority's reason.
    if (IsElement(body.element, kSoapNamespace, u"Fault")) {
        const DOMElement* reason = FirstChildElement(body.element, nullptr, u"faultstring");
        ReplyFailure("SOAP fault: " + firstText(reason));
    }
    // A non-fault body under an error status is still a failure.
    if (!httpOk) ReplyFailure(httpError);
    // Reached when the Body element is missing or has no child element.
    if (!body.element) ReplyFailure("Could not find SOAP body");
    return body;
}

// The client certificate for an https authority, chosen by the user; false (the error
// stored) when none was chosen.
bool ChooseClientCertificate(_QUORVEX_RESULT& result, Platform::Bytes& certificate) {
    ChooseCertDlgMac chooser;
    if (chooser.ShowDialog(kClientCertificateMode, nullptr) != ChooseCertDlg::kChosen ||
        chooser.GetSelectedCount() < 1) {
        // A confirmed chooser without a selection has no certificate either: no success.
        SetChooserError(result, chooser);
        return false;
    }
    // These cases are thrown, not stored, because an empty certificate would mean the exchange
    // runs without a client certificate.
    if (!chooser.GetSelected(0)->OutputDER(certificate) || certificate.empty())
        throw TSAExchangeError(QVEX_RESULT_TSA_CLIENT_CERT, QVEX_MSG_TSA_CLIENT_CERT,
                               "the chosen certificate has no DER form");
    return true;
}

// The SHA-1 digest of the whole input. An input that cannot be read in full is an error:
// a timestamp of the digest of nothing would vouch for other data than the user's, and would
// match a token of an empty file.
bool DigestOfInput(const _QUORVEX_TS_PROP& prop, _QUORVEX_RESULT& result,
                   std::vector<unsigned char>& digest) {
    bool complete = false;
    // The digest is used only when `complete` says the whole file was read.
    digest = makeDigestFromFile(RecordText(prop.cFileToTimestamp), &complete);
    if (complete) return true;
    SetErrorCode(result, QVEX_RESULT_TS_INPUT_UNREADABLE, QVEX_MSG_TS_INPUT_UNREADABLE, prop.lang);
    return false;
}

void RunTimestamp(const _QUORVEX_TS_PROP& prop, _QUORVEX_RESULT& result) {
    QLOG("timestampX", "Calculating digest of the file");
    std::vector<unsigned char> digest;
    // An unreadable input stops the operation before any network exchange.
    if (!DigestOfInput(prop, result, digest)) return;
    QLOG("timestampX", "Creating TimeStampRequest");
    TimeStampRequest request(digest);
    QLOG("timestampX", "Setting nonce parameter");
    // The nonce is kept so that the reply's TimeStampInfo can be matched to this request.
    const std::string nonce = request.setNonce();
    const std::string envelope = RequestEnvelope(request);

    TSAConnection connection;
    connection.url = RecordText(prop.cTSAServer);
    connection.limits = Platform::AccessPolicy::Load().TimestampExchange();
    std::unique_ptr<Platform::KeyStore> keyStore;
    // The client identity is chosen and its key used within one operation of the user.
    std::unique_ptr<Platform::IdentityScope> identities;
    // Compares the first 8 characters without regard to case, like PostSoap's check. The
    // IdentityScope is made before the chooser and lives until RunTimestamp returns, so it covers
    // both the choice and the TLS handshake.
    if (strncasecmp(connection.url.c_str(), "https://", 8) == 0) {
        identities = std::make_unique<Platform::IdentityScope>();
        if (!ChooseClientCertificate(result, connection.clientCertificate)) return;
        keyStore = Platform::CreateKeyStore();
        // PostSoap requires a key store for https; it lives in keyStore until this function
        // returns.
        connection.keyStore = keyStore.get();
    }
    QLOG("timestampX", "Creating HTTP SOAP Requestor");
    QLOG("timestampX", "Executing request to TSA");
    // Exchange and reply errors are thrown as TSAExchangeError and reach ReportException in
    // timestampX.
    const SoapBody reply = ReadReply(PostSoap(connection, envelope));

    QLOG("timestampX", "Retrieving the signature element");
    // The signature may be the body element itself or nested inside it.
    DOMElement* signature = FindSelfOrDescendant(reply.element, kXmlDsigNamespace, u"Signature");
    if (!signature) {
        SetErrorCode(result, QVEX_RESULT_NO_SIGNATURE, QVEX_MSG_NO_SIGNATURE, prop.lang);
        return;
    }
    QLOG("timestampX", "Retrieving the XML result");
    // Fills the result's XML text (cXML, xmlLength), which becomes the token verified below.
    getXMLResult(signature, nullptr, result);
    QLOG("timestampX", "Creating a response object");
    const TimeStampResponse response(reply.element);
    const TimeStampInfo* info = response.getTimeStampInfo();
    if (!info) {
        SetErrorCode(result, QVEX_RESULT_TSA_REFUSED, QVEX_MSG_TSA_REFUSED, prop.lang);
        return;
    }
    // A different nonce means the reply does not answer this request, so it is refused before
    // verification.
    if (info->getNonce() != nonce) {
        SetErrorCode(result, QVEX_RESULT_NONCE_MISMATCH, QVEX_MSG_NONCE_MISMATCH, prop.lang);
        return;
    }

    // The token is handed over as XML text with the "XML:" prefix that ReadReply also uses.
    // `token` outlives the verifyTimestampX call that reads it through check.cTSPFile.
    const std::string token = "XML:" + std::string(result.cXML, result.xmlLength);
    _QUORVEX_TS_PROP check = prop;
    check.cTSPFile = token.c_str();
    QLOG("timestampX", "Verifying the timestamp");
    const _QUORVEX_RESULT verified = verifyTimestampX(check);
    QLOG("timestampX", "timestampX - Populating the result structure");
    // Only the outcome fields are copied from the verification, so the cXML set by getXMLResult
    // stays in the result.
    result.error = verified.error;
    std::memcpy(result.errorMessage, verified.errorMessage, sizeof result.errorMessage);
    std::memcpy(result.certInfo, verified.certInfo, sizeof result.certInfo);
    result.infoCount = verified.infoCount;
    std::memcpy(result.tsInfo, verified.tsInfo, sizeof result.tsInfo);
}

void FillTimestampEntry(const TimeStampInfo& info, _QUORVEX_TS_INFO& entry) {
    constexpr std::size_t kPolicyCharacters = 49;
    // The policy is cut to its first 49 characters before it is stored.
    QvexCertInfo::StringToField(info.getPolicy().substr(0, kPolicyCharacters), entry.policy);
    const std::vector<unsigned char>& digest = info.getDigest().getDigest();
    // The field is zeroed and then filled with up to its own size: a shorter digest is padded with
    // zeros, and a longer one is cut.
    std::memset(entry.digest, 0, sizeof entry.digest);
    std::memcpy(entry.digest, digest.data(), std::min(digest.size(), sizeof entry.digest));
    QvexCertInfo::StringToField(info.getDigest().getDigestAlg(), entry.digestAlg);
    QvexCertInfo::StringToField(DateTime::toString(info.getCreationTime()), entry.creationTime);
    QvexCertInfo::StringToField(info.getSerialNumber(), entry.serialNumber);
    QvexCertInfo::StringToField(info.getNonce(), entry.nonce);
}

// The signature verifyX checked: the one whose Id is `sigId`, else the first.
DOMElement* CheckedSignature(DOMDocument* document, const std::string& sigId) {
    xercesc::DOMNodeList* signatures =
        document->getElementsByTagNameNS(kXmlDsigNamespace, u"Signature");
    // The list is in document order, so with no Id the first Signature of the document is chosen.
    for (XMLSize_t i = 0; i < signatures->getLength(); ++i) {
        auto* element = static_cast<DOMElement*>(signatures->item(i));
        if (sigId.empty() || attributeText(element, u"Id") == sigId) return element;
    }
    return nullptr;
}

// The ts:TimeStampInfo of the first Object of `signature` when a reference of the signature
// covers that Object (by its Id), else null: an unsigned Object proves nothing.
DOMElement* SignedTimeStampInfo(DOMDocument* document, DOMElement* signature) {
    XSECProvider provider;
    XmlHandles::SignaturePtr loaded(provider.newSignatureFromDOM(document, signature),
                                    XmlHandles::ReleaseSignature{&provider});
    // Registering Id lets same-document references of the form "#id" resolve to the Object.
    loaded->registerIdAttributeName(u"Id");
    loaded->setIdByAttributeName(true);
    loaded->load();
    // A signature without any Object yields null, and the caller reports that no timestamp info
    // was found.
    if (loaded->getObjectLength() == 0) return nullptr;
    DOMElement* object = const_cast<DOMElement*>(loaded->getObjectItem(0)->getElement());
    const std::string id = attributeText(object, u"Id");
    DSIGReferenceList* references = loaded->getReferenceList();
    bool covered = false;
    // Only the first Object is considered. An Object without an Id can never count as covered.
    for (XMLSize_t i = 0; !id.empty() && references && i < references->getSize(); ++i) {
        // The URI must be exactly "#" plus the Id: an Object with Id "ts1" is covered only by a
        // reference whose URI is "#ts1".
        covered = covered || XmlToUtf8(references->item(i)->getURI()) == "#" + id;
    }
    QLOG("verifyTimestampX", "Retrieving timestamp node");
    DOMNode* info = findTSNode(object, "TimeStampInfo");
    // Both conditions must hold: a TimeStampInfo in an unsigned Object is treated as missing.
    return covered && info ? static_cast<DOMElement*>(info) : nullptr;
}

void RunVerifyTimestamp(const _QUORVEX_TS_PROP& prop, _QUORVEX_RESULT& result) {
    QLOG("verifyTimestampX", "Initializing verify parameters");
    _QUORVEX_PROP verifyProp{};
    verifyProp.cXMLFiles = prop.cTSPFile;
    verifyProp.outputType = prop.outputType;
    verifyProp.lang = prop.lang;
    verifyProp.cSigId = prop.cSigId;
    QLOG("verifyTimestampX", "Verifying signature...");
    // The result starts as verifyX's whole outcome; the steps below only add an error or the
    // timestamp data to it.
    result = verifyX(verifyProp, "Id");
    if (result.error != QVEX_RESULT_SUCCESS) return;

    QLOG("verifyTimestampX", "Creating DOM parser");
    LimitedDOMParser parser;
    QLOG("verifyTimestampX", "Parsing file");
    // The token is parsed again here to read its signature and timestamp.
    if (!parseXML(parser, RecordText(prop.cTSPFile), result)) return;
    QLOG("verifyTimestampX", "Retrieving DOM tree");
    DOMDocument* document = parser.getDocument();
    QLOG("verifyTimestampX", "Enumerating Signature elements");
    // The same cSigId given to verifyX picks the signature that verifyX checked.
    DOMElement* signature = CheckedSignature(document, RecordText(prop.cSigId));
    if (!signature) {
        SetErrorCode(result, QVEX_RESULT_NO_SIGNATURE, QVEX_MSG_NO_SIGNATURE, prop.lang);
        return;
    }
    QLOG("verifyTimestampX", "Creating signature object");
    DOMElement* infoElement = SignedTimeStampInfo(document, signature);
    if (!infoElement) {
        SetErrorCode(result, QVEX_RESULT_NO_TIMESTAMP_INFO, QVEX_MSG_NO_TIMESTAMP_INFO, prop.lang);
        return;
    }
    QLOG("verifyTimestampX", "Creating TimeStampInfo object");
    const TimeStampInfo info(infoElement);
    // Only SHA-1 is accepted, because DigestOfInput computes SHA-1.
    if (info.getDigest().getDigestAlg() != kXmlDsigSha1) {
        SetErrorCode(result, QVEX_RESULT_UNSUPPORTED_DIGEST, QVEX_MSG_UNSUPPORTED_DIGEST,
                     prop.lang);
        return;
    }
    QLOG("verifyTimestampX", "Populating result with the timestamp data");
    // Filled before the digests are compared, so a digest mismatch still reports the timestamp's
    // data.
    FillTimestampEntry(info, result.tsInfo[0]);
    QLOG("verifyTimestampX", "Creating a digest");
    std::vector<unsigned char> digest;
    if (!DigestOfInput(prop, result, digest)) return;
    QLOG("verifyTimestampX", "Comparing digests");
    // Compares the bytes of the input's digest with those of the timestamp's digest.
    if (digest != info.getDigest().getDigest())
        SetErrorCode(result, QVEX_RESULT_DIGEST_MISMATCH, QVEX_MSG_DIGEST_MISMATCH, prop.lang);
}

// Maps an exception of the operation `name` to its code (`label` starts its log lines).
void ReportException(const char* name, const char* label, const _QUORVEX_TS_PROP& prop,
                     _QUORVEX_RESULT& result) {
    // Rethrows the exception currently being handled. This is only valid inside a catch block,
    // which is where both entry points call it.
    try {
        throw;
    } catch (const TSAExchangeError& e) {
        QLOG(name, "%s - %s", label, e.detail().c_str());
        // Message number 0 means the detail text itself is the message shown to the user.
        if (e.messageNumber() != 0)
            SetErrorCode(result, e.code(), e.messageNumber(), prop.lang);
        else
            SetErrorCode(result, e.code(), e.detail());
    } catch (const XSECException& e) {
        const std::string text = XmlToUtf8(e.getMsg());
        QLOG(name, "%s exception - %s", label, text.c_str());
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, text);
    } catch (const XSECCryptoException& e) {
        const std::string text = e.getMsg() ? e.getMsg() : "";
        QLOG(name, "%s exception - %s", label, text.c_str());
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, text);
    } catch (const std::exception& e) {
        QLOG(name, "%s - exception %s, cause %s", label, typeid(e).name(), e.what());
        // The exception's type and text go only to the log; the result gets an empty message.
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, "");
    } catch (...) {
        QLOG(name, "%s - Unknown exception", label);
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, "");
    }
}

}  // namespace

_QUORVEX_RESULT timestampX(_QUORVEX_TS_PROP prop) {
    _QUORVEX_RESULT result;
    QLOG("timestampX", "Entering function");
    MsgLoaderFile::Instance()->SetLanguage(prop.lang);
    InitResult(result, false);
    try {
        RunTimestamp(prop, result);
    } catch (...) {
        // Whatever RunTimestamp threw is turned into an error code, so no exception leaves
        // timestampX.
        ReportException("timestampX", "timestampX", prop, result);
    }
    QLOG("timestampX", "Returning from timestampX with populated result, error code %d\n\n",
         result.error);
    return result;
}

_QUORVEX_RESULT verifyTimestampX(_QUORVEX_TS_PROP prop) {
    _QUORVEX_RESULT result;
    QLOG("verifyTimestampX", "Entering function");
    MsgLoaderFile::Instance()->SetLanguage(prop.lang);
    InitResult(result, false);
    try {
        RunVerifyTimestamp(prop, result);
    } catch (...) {
        // Also called by timestampX on its own token; exceptions are caught here, so timestampX
        // always gets a result back.
        ReportException("verifyTimestampX", "VerifyTimestampX", prop, result);
    }
    QLOG("verifyTimestampX", "VerifyTimestampX - Returning populated result, error code %d\n\n",
         result.error);
    return result;
}

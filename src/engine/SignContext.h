#pragma once
// What the steps of one signX call share. Internal to the Sign*.cpp files. Main thread;
// one object per call, released before signX returns.
#include <memory>
#include <string>
#include <vector>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xsec/framework/XSECProvider.hpp>

#include "engine/IDGenerator.h"
#include "engine/LimitedDOMParser.h"
#include "engine/QvexRecords.h"
#include "engine/StreamedDocument.h"
#include "xmlsec/XSECURIResolverGeneric.h"
#include "xmlsec/XmlHandles.h"
#include "xmlsec/XmlText.h"

class DSIGSignature;
class XSECEnv;
namespace Crypto {
class Certificate;
}

struct SignContext {
    SignContext(const _QUORVEX_PROP& p, _QUORVEX_RESULT& r, const std::string& idAttribute);
    ~SignContext();
    SignContext(const SignContext&) = delete;
    SignContext& operator=(const SignContext&) = delete;

    bool Has(int32_t bits) const { return (prop.outputType & bits) != 0; }

    const _QUORVEX_PROP& prop;
    _QUORVEX_RESULT& result;
    std::string idAttribute;  // "id" with QVEX_OPTION_ID_LOWERCASE
    IDGenerator ids;
    std::string inputs;  // cXMLFiles as given
    bool inlineXml = false;
    bool inlineBase64 = false;
    std::vector<std::string> files;
    std::vector<std::string> paths;
    const XMLCh* digest = nullptr;
    const XMLCh* signatureMethod = nullptr;
    const XMLCh* canonicalization = nullptr;
    Crypto::Certificate* certificate = nullptr;  // borrowed from the signer; null for HMAC

    LimitedDOMParser parser;
    XSECProvider provider;
    std::unique_ptr<XSECEnv> env;        // of the Base64 transforms; outlives the signature
    DSIGSignature* signature = nullptr;  // released through the provider
    XmlHandles::Ptr<xercesc::DOMDocument> signatureDocument;  // "ROOT"
    xercesc::DOMDocument* document = nullptr;  // the document that holds the signature
    xercesc::DOMElement* signatureElement = nullptr;
    bool hasOutputEncoding = false;
    XmlString outputEncoding;
    bool genericResolver = false;
    XSECURIResolverGeneric generic;
    // Signing without a DOM of the document (SignEnvelopedStreamed): `document` is then the
    // streamed document's small DOM, and the signature goes into the input's bytes at
    // `streamedInsertAt`.
    std::unique_ptr<StreamedDocument> streamed;
    std::string streamedInput;
    std::size_t streamedInsertAt = 0;
};

// The shapes and steps, each true when the operation goes on; false with the error in the
// result. They raise the libraries' exceptions, which signX maps to codes.
bool SignEnveloping(SignContext& ctx);
bool SignEnveloped(SignContext& ctx);
// For the enveloped signature of the whole of a UTF-8 document (node path "X;", no XAdES, no
// further files), from a page or a local file: reads it without a DOM of it and sets
// `document` to a small DOM of its document element, where SignEnveloped places the
// signature; false, with nothing done, for any other document or request, which
// SignEnveloped then parses into a DOM.
bool SignEnvelopedStreamed(SignContext& ctx);
bool SignDetached(SignContext& ctx);
bool SignFurtherFiles(SignContext& ctx);
bool SignTemplate(SignContext& ctx);

// Collaborators of other components, reached through one call each.
// KeyInfo of a certificate signature as the option word asks.
void SignAddKeyInfo(SignContext& ctx);
// The eSlog qualifying properties for the signer's certificate.
void SignAddEslogProperties(SignContext& ctx);
// The signing status window after a successful certificate signature.
void SignShowStatus(Crypto::Certificate* certificate, int32_t outputType);

// The signature document with the placeholder "ROOT" and a blank signature appended to it.
void SignCreateSignatureDocument(SignContext& ctx);
// Puts the Signature element in the place of the placeholder "ROOT".
void SignReplaceRoot(SignContext& ctx);
// A new Object element ("ds:Object", or "Object" without the prefix) appended to the
// Signature element.
xercesc::DOMElement* SignAppendObject(SignContext& ctx);
// The Base64 text (in lines) of the bytes at `input` (a local path or URL), read through
// QvexInputStream in chunks of 1024 bytes. False, whatever the cause, when it cannot be read
// whole (refused by the access policy, missing, unreachable, broken off).
bool SignReadBase64(const std::string& input, std::string& base64);

// The signature shapes of signX: enveloping, enveloped, detached (types 1 and 2), and
// further files referenced or embedded.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/enc/XSECCryptoBase64.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/framework/XSECEnv.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "engine/QvexCode.h"
#include "engine/SignContext.h"
#include "support/Logger.h"
#include "xmlsec/Base64TextTransform.h"
#include "xmlsec/QvexInputStream.h"
#include "xmlsec/QvexURIResolver.h"

using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

// The pointer is valid only while `s` lives. Callers pass Utf8ToXml temporaries, which last until
// the end of the full expression that uses the pointer.
const XMLCh* X(const XmlString& s) { return s.c_str(); }

// Streams bytes into one Base64 text across calls. Call Add for each chunk, in order, then Finish
// once. The encoder carries partial groups between chunks, so chunk sizes need not be multiples of
// 3.
class Base64Writer {
public:
    Base64Writer() : encoder_(XSECPlatformUtils::g_cryptoProvider->base64()) {
        encoder_->encodeInit();
    }
    void Add(const unsigned char* data, unsigned int length) {
        // Twice the input plus 128 bytes leaves room for the encoded chunk, the encoder's line
        // breaks and the bytes held over from earlier chunks.
        buffer_.resize(length * 2 + 128);
        const unsigned int n = encoder_->encode(data, length, buffer_.data(), buffer_.size());
        text_.append(reinterpret_cast<char*>(buffer_.data()), n);
    }
    std::string Finish() {
        buffer_.resize(128);
        const unsigned int n = encoder_->encodeFinish(buffer_.data(), buffer_.size());
        text_.append(reinterpret_cast<char*>(buffer_.data()), n);
        // The text is moved out, so Finish gives the whole text only once.
        return std::move(text_);
    }

private:
    std::unique_ptr<XSECCryptoBase64> encoder_;
    std::vector<unsigned char> buffer_;
    std::string text_;
};

// The parsed document of `input`, or null with the error stored.
DOMDocument* Parse(SignContext& ctx, const std::string& input) {
    // On failure parseXML has already stored the error in the result, so callers just return
    // false.
    if (!parseXML(ctx.parser, input, ctx.result)) return nullptr;
    return ctx.parser.getDocument();
}

// Records the input's encoding for the output. When the parser reports none, hasOutputEncoding is
// false and the previous outputEncoding text is left as it was.
void KeepInputEncoding(SignContext& ctx, DOMDocument* doc) {
    const XMLCh* encoding = doc->getInputEncoding();
    ctx.hasOutputEncoding = encoding != nullptr;
    if (encoding) ctx.outputEncoding = encoding;
}

void SetAttribute(DOMElement* element, const std::string& name, const std::string& value) {
    element->setAttribute(X(Utf8ToXml(name)), X(Utf8ToXml(value)));
}

void AppendBase64(SignContext& ctx, DSIGReference* reference) {
    // The XSECEnv is made on the first Base64 reference, over ctx.document, and is kept in the
    // context so that it outlives the transforms that use it.
    if (!ctx.env) ctx.env = std::make_unique<XSECEnv>(ctx.document);
    Base64TextTransform::AppendTo(reference, ctx.env.get(), ctx.signatureElement);
}

bool IsEslog(const SignContext& ctx) {
    // A null signature type reads as empty, which is not eSlog.
    return std::string(ctx.prop.cSignatureType ? ctx.prop.cSignatureType : "") == "XADES_ESLOG";
}

// The signed properties must be covered by the signature, or a verifier cannot trust
// them; node paths never reach them, so they get their own reference (sign by Id lists it).
void AddSignedPropertiesReference(SignContext& ctx) {
    if (!IsEslog(ctx)) return;
    ctx.signature->createReference(
        X(Utf8ToXml("#SignedPropertiesId")), ctx.digest,
        X(Utf8ToXml("http://uri.etsi.org/01903/v1.1.1#SignedProperties")));
}

}  // namespace

// Reads `input` to its end in 1024-byte chunks; a read of 0 bytes ends it. An XMLException while
// reading returns false and leaves `base64` as it was.
bool SignReadBase64(const std::string& input, std::string& base64) {
    const std::unique_ptr<QvexInputStream> stream = QvexInputStream::Open(input);
    Base64Writer writer;
    unsigned char chunk[1024];
    try {
        while (const XMLSize_t n = stream->readBytes(chunk, sizeof chunk))
            writer.Add(chunk, static_cast<unsigned int>(n));
    } catch (const xercesc::XMLException&) {
        return false;
    }
    base64 = writer.Finish();
    return true;
}

void SignReplaceRoot(SignContext& ctx) {
    DOMDocument* doc = ctx.signatureDocument.get();
    DOMElement* root = doc->getDocumentElement();
    // When the Signature is already the document element, nothing is left to replace; this makes a
    // second call harmless.
    if (root == ctx.signatureElement) return;
    // The Signature is detached from "ROOT" before "ROOT" is released, because releasing a node
    // frees its whole subtree.
    root->removeChild(ctx.signatureElement);
    doc->replaceChild(ctx.signatureElement, root);
    root->release();
}

// The signature is built under a placeholder "ROOT" so that Objects and references can be added
// before SignReplaceRoot makes the Signature the document element.
void SignCreateSignatureDocument(SignContext& ctx) {
    xercesc::DOMImplementation* impl =
        xercesc::DOMImplementationRegistry::getDOMImplementation(X(Utf8ToXml("Core")));
    ctx.signatureDocument.reset(impl->createDocument(nullptr, X(Utf8ToXml("ROOT")), nullptr));
    ctx.document = ctx.signatureDocument.get();
    ctx.signatureElement = ctx.signature->createBlankSignature(ctx.document, ctx.canonicalization,
                                                               ctx.signatureMethod);
    ctx.document->getDocumentElement()->appendChild(ctx.signatureElement);
}

DOMElement* SignAppendObject(SignContext& ctx) {
    // The element is in the DSIG namespace either way; only its qualified name depends on the
    // option.
    const bool prefix = !ctx.Has(QVEX_OPTION_NO_DS_PREFIX);
    DOMElement* object = ctx.document->createElementNS(
        DSIGConstants::s_unicodeStrURIDSIG, X(Utf8ToXml(prefix ? "ds:Object" : "Object")));
    ctx.signatureElement->appendChild(object);
    return object;
}

bool SignEnveloping(SignContext& ctx) {
    QLOG("signX", "Doing evnveloping signature, enumerating files");
    int counter = 0;
    if (ctx.inlineBase64) {
        DOMElement* object = SignAppendObject(ctx);
        // Inline Base64 of 8 characters or fewer leaves the new Object empty and makes no
        // reference for it.
        if (ctx.inputs.size() > 8) {
            QLOG("signX", "BASE64 input text, inserting...");
            std::string text = ctx.inputs;
            // Each "\r\n" becomes "\n" by erasing the '\r'. The search resumes at the kept '\n',
            // so pairs that follow one another are all found.
            for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
                text.erase(at, 1);
            // The first seven characters, a prefix, are dropped. The MIME type is what comes
            // before the first ':'. For example, prefix + "text/plain:SGVsbG8=" gives MimeType
            // "text/plain" and data "SGVsbG8=". Without a ':', the whole rest is data and no
            // MimeType attribute is set.
            text = text.substr(7);
            const size_t colon = text.find(':');
            const bool hasMime = colon != std::string::npos;
            const std::string mime = hasMime ? text.substr(0, colon) : "";
            const std::string data = hasMime ? text.substr(colon + 1) : text;
            QLOG("signX", "Mime type is %s", mime.c_str());
            counter = 1;
            // The Object takes the first item of the ID generator, and the reference points to it
            // by "#" + id.
            const std::string id = ctx.ids.GetItem(0);
            SetAttribute(object, ctx.idAttribute, id);
            if (hasMime) SetAttribute(object, "MimeType", mime);
            SetAttribute(object, "Encoding", "Base64");
            object->appendChild(ctx.document->createTextNode(X(Utf8ToXml(data))));
            AppendBase64(ctx, ctx.signature->createReference(X(Utf8ToXml("#" + id)), ctx.digest));
        }
    } else if (ctx.inlineXml) {
        DOMElement* object = SignAppendObject(ctx);
        DOMDocument* input = Parse(ctx, ctx.inputs);
        if (!input) return false;
        object->appendChild(ctx.document->importNode(input->getDocumentElement(), true));
        QLOG("signX", "entering process XML nodes ");
        // Inline XML takes node path references only when exactly one path is given; with none or
        // several, the imported content gets no reference here.
        if (ctx.paths.size() == 1) {
            processXMLNodes(ctx.idAttribute, ctx.prop.outputType, ctx.document, ctx.paths[0],
                            ctx.signature, nullptr, object, counter, ctx.digest, ctx.ids);
        }
    } else {
        // Each file gets its own Object. Non-XML files are embedded as Base64 text with an id and
        // a "#id" reference carrying the Base64 transform. XML files are imported, and the node
        // path with the same index is applied when there is one.
        for (size_t i = 0; i < ctx.files.size(); ++i) {
            const std::string& file = ctx.files[i];
            DOMElement* object = SignAppendObject(ctx);
            if (!isXMLFile(file)) {
                QLOG("signX", "Non XML input file, doing base64 encoding");
                std::string base64;
                if (!SignReadBase64(file, base64)) {
                    // A file that cannot be read whole stops the operation with a parse error that
                    // names the file.
                    SetErrorCode(ctx.result, QVEX_RESULT_PARSE_ERROR,
                                 "The input file cannot be opened: " + file);
                    return false;
                }
                QLOG("signX", "File encoded");
                std::string url = file;
                fixFileUrl(url);
                // The counter goes on from earlier files and from processXMLNodes, so every
                // embedded file takes the next ID item.
                const std::string id = ctx.ids.GetItem(static_cast<uint64_t>(counter++));
                SetAttribute(object, ctx.idAttribute, id);
                SetAttribute(object, "MimeType", getMimeType(url));
                SetAttribute(object, "Encoding", "Base64");
                object->appendChild(ctx.document->createTextNode(X(Utf8ToXml(base64))));
                AppendBase64(ctx,
                             ctx.signature->createReference(X(Utf8ToXml("#" + id)), ctx.digest));
            } else {
                DOMDocument* input = Parse(ctx, file);
                if (!input) return false;
                object->appendChild(ctx.document->importNode(input->getDocumentElement(), true));
                QLOG("signX", "entering process XML nodes ");
                if (i < ctx.paths.size()) {
                    processXMLNodes(ctx.idAttribute, ctx.prop.outputType, ctx.document,
                                    ctx.paths[i], ctx.signature, nullptr, object, counter,
                                    ctx.digest, ctx.ids);
                }
            }
        }
    }
    // Only after all Objects and references are in place does the Signature replace the
    // placeholder.
    SignReplaceRoot(ctx);
    return true;
}

bool SignEnveloped(SignContext& ctx) {
    QLOG("signX", "Doing enveloped signature");
    QLOG("signX", "Parsing the XML");
    // The streamed path is tried first. When it declines, it has done nothing, and the input is
    // parsed into a full DOM whose encoding is kept for the output.
    if (!SignEnvelopedStreamed(ctx)) {
        ctx.document = Parse(ctx, ctx.inputs);
        if (!ctx.document) return false;
        KeepInputEncoding(ctx, ctx.document);
    }
    DOMDocument* doc = ctx.document;
    QLOG("signX", "Creating signature element");
    ctx.signatureElement =
        ctx.signature->createBlankSignature(doc, ctx.canonicalization, ctx.signatureMethod);
    // The eSlog properties go into the blank signature first. Their reference is created after the
    // node path references, by AddSignedPropertiesReference.
    if (IsEslog(ctx)) SignAddEslogProperties(ctx);
    QLOG("signX", "entering processXMLNodes");
    int counter = 0;
    // A null cXmlNodePaths reads as empty. The Signature element is passed so that processXMLNodes
    // can place it in the document.
    processXMLNodes(ctx.idAttribute, ctx.prop.outputType, doc,
                    ctx.prop.cXmlNodePaths ? ctx.prop.cXmlNodePaths : "", ctx.signature,
                    ctx.signatureElement, doc->getDocumentElement(), counter, ctx.digest, ctx.ids);
    AddSignedPropertiesReference(ctx);
    // An empty path places nothing; the signature must still be in the document.
    if (!ctx.signatureElement->getParentNode())
        doc->getDocumentElement()->appendChild(ctx.signatureElement);
    return true;
}

bool SignDetached(SignContext& ctx) {
    QLOG("signX", "Starting detached signing process");
    const std::string nodePaths = ctx.prop.cXmlNodePaths ? ctx.prop.cXmlNodePaths : "";
    // Node paths need one XML document, either the inline XML or a single XML file.
    const bool oneXml = ctx.inlineXml || (ctx.files.size() == 1 && isXMLFile(ctx.files[0]));
    if (!nodePaths.empty() && !oneXml) {
        // Node paths need exactly one XML document to walk.
        SetErrorCode(ctx.result, QVEX_RESULT_NODE_PATH_FAILED, QVEX_MSG_NODE_PATH_FAILED,
                     ctx.prop.lang);
        return false;
    }
    if (!nodePaths.empty()) {
        QLOG("signX", "Type 1 detached signature");
        DOMDocument* doc = Parse(ctx, ctx.inlineXml ? ctx.inputs : ctx.files[0]);
        if (!doc) return false;
        ctx.document = doc;
        KeepInputEncoding(ctx, doc);
        ctx.signatureElement =
            ctx.signature->createBlankSignature(doc, ctx.canonicalization, ctx.signatureMethod);
        if (IsEslog(ctx)) SignAddEslogProperties(ctx);
        // Without sign by Id, the node paths choose the references; a path that fails stops the
        // operation with the node path error.
        if (!ctx.Has(QVEX_OPTION_SIGN_BY_ID)) {
            QLOG("signX", "Entering processXMLNodes");
            int counter = 0;
            if (!processXMLNodes(ctx.idAttribute, ctx.prop.outputType, doc, nodePaths,
                                 ctx.signature, nullptr, doc->getDocumentElement(), counter,
                                 ctx.digest, ctx.ids)) {
                SetErrorCode(ctx.result, QVEX_RESULT_NODE_PATH_FAILED, QVEX_MSG_NODE_PATH_FAILED,
                             ctx.prop.lang);
                return false;
            }
            AddSignedPropertiesReference(ctx);
        } else {
            QLOG("signX", "Signing by ID");
            const std::vector<std::string>& listed = ctx.ids.Items();
            if (listed.empty()) {
                SetErrorCode(ctx.result, QVEX_RESULT_NO_IDS,
                             "The list of IDs of elements to be signed is empty");
                return false;
            }
            // Each id comes from GetItem(i), and an item after it that starts with "##" gives its
            // Type and is skipped. For example, ["a","##T","b"] gives the reference "#" +
            // GetItem(0) with Type "T", then "#" + GetItem(2) without a Type.
            for (size_t i = 0; i < listed.size(); ++i) {
                const std::string id = ctx.ids.GetItem(i);
                XmlString type;
                if (i + 1 < listed.size() && listed[i + 1].rfind("##", 0) == 0) {
                    type = Utf8ToXml(listed[i + 1].substr(2));
                    ++i;
                }
                ctx.signature->createReference(X(Utf8ToXml("#" + id)), ctx.digest,
                                               type.empty() ? nullptr : type.c_str());
            }
        }
        // In type 1 the Signature goes last under the document element, after all its references
        // are made.
        doc->getDocumentElement()->appendChild(ctx.signatureElement);
        return true;
    }
    QLOG("signX", "Detached signature type 2");
    QLOG("signX", "Parsing cXMLFiles");
    const std::string references = ctx.prop.cReferences ? ctx.prop.cReferences : "";
    for (const std::string& file : ctx.files) {
        // Without URI_FROM_REFERENCES, each file becomes a reference to its fixed file URL.
        if (!ctx.Has(QVEX_OPTION_URI_FROM_REFERENCES)) {
            std::string url = file;
            fixFileUrl(url);
            ctx.signature->createReference(X(Utf8ToXml(url)), ctx.digest);
            continue;
        }
        if (references.empty()) {
            SetErrorCode(ctx.result, QVEX_RESULT_NO_REFERENCES,
                         "QVEX_OPTION_URI_FROM_REFERENCES is set and references property is "
                         "empty.");
            return false;
        }
        // With URI_FROM_REFERENCES, each file adds a reference whose URI is the whole cReferences
        // text, and the file becomes the generic resolver's base URI. With several files, the last
        // file's base URI is the one kept.
        ctx.signature->createReference(X(Utf8ToXml(references)), ctx.digest);
        ctx.generic.setBaseURI(X(Utf8ToXml(file)));
        ctx.genericResolver = true;
    }
    QLOG("signX", "Replacing child element");
    // Type 2 keeps the separate signature document, with the Signature made its document element.
    SignReplaceRoot(ctx);
    return true;
}

bool SignFurtherFiles(SignContext& ctx) {
    const std::string references = ctx.prop.cReferences ? ctx.prop.cReferences : "";
    // Signing by hash: cReferences is the request signer's certificate.
    if (references.empty() || ctx.Has(QVEX_OPTION_URI_FROM_REFERENCES | QVEX_OPTION_SIGN_HASH))
        return true;
    QLOG("signX", "Doing sign references...");
    size_t start = 0;
    // Items run between ';'. For "a;b" the loop takes "a", then "b" (end set to the size), then
    // stops at start 4. A trailing ";" gives an empty item, which is skipped.
    while (start <= references.size()) {
        size_t end = references.find(';', start);
        if (end == std::string::npos) end = references.size();
        std::string url = references.substr(start, end - start);
        start = end + 1;
        if (url.empty()) continue;
        fixFileUrl(url);
        // Without embedding, each URL becomes an external SHA-1 reference, whatever digest the
        // call chose.
        if (!ctx.Has(QVEX_OPTION_EMBED_REFERENCES)) {
            ctx.signature->createReference(X(Utf8ToXml(url)), DSIGConstants::s_unicodeStrURISHA1);
            continue;
        }
        DOMElement* object = SignAppendObject(ctx);
        // XML files are imported into the Object. Other files are read through QvexURIResolver in
        // chunks of 1,024,000 bytes and embedded as Base64 text, and only these get the Encoding
        // attribute.
        if (isXMLFile(url)) {
            DOMDocument* input = Parse(ctx, url);
            if (!input) return false;
            object->appendChild(ctx.document->importNode(input->getDocumentElement(), true));
        } else {
            QvexURIResolver resolver;
            std::unique_ptr<xercesc::BinInputStream> stream(resolver.resolveURI(X(Utf8ToXml(url))));
            Base64Writer writer;
            std::vector<unsigned char> chunk(1024000);
            for (;;) {
                const XMLSize_t n = stream->readBytes(chunk.data(), chunk.size());
                if (n == 0) break;
                writer.Add(chunk.data(), static_cast<unsigned int>(n));
            }
            object->appendChild(ctx.document->createTextNode(X(Utf8ToXml(writer.Finish()))));
            SetAttribute(object, "Encoding", "Base64");
        }
        // The next ID item is set on an attribute named literally "Id", not ctx.idAttribute. The
        // "#id" reference carries the Base64 transform for imported XML and Base64 text alike.
        const std::string id = ctx.ids.GetItem(IDGenerator::kNext);
        SetAttribute(object, "Id", id);
        SetAttribute(object, "MimeType", getMimeType(url));
        AppendBase64(ctx, ctx.signature->createReference(X(Utf8ToXml("#" + id)),
                                                         DSIGConstants::s_unicodeStrURISHA1));
    }
    return true;
}

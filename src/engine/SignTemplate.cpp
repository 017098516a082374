// Template completion: the signature element already in the input is loaded and signed.
#include <cstddef>
#include <exception>
#include <string>
#include <vector>
#include <xalanc/DOMSupport/DOMSupport.hpp>
#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xalanc/XalanDOM/XalanDocument.hpp>
#include <xalanc/XalanDOM/XalanElement.hpp>
#include <xalanc/XercesParserLiaison/XercesDOMSupport.hpp>
#include <xalanc/XercesParserLiaison/XercesDocumentWrapper.hpp>
#include <xalanc/XercesParserLiaison/XercesParserLiaison.hpp>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGSignature.hpp>

#include "engine/QvexCode.h"
#include "engine/SignContext.h"
#include "engine/XPathRuntime.h"
#include "support/Logger.h"

namespace {

// Xalan parses and evaluates expressions by recursion, a frame chain per parenthesis,
// predicate or operator: an expression a page made long or deep enough overflows the
// stack. Real template paths are short and flat.
constexpr std::size_t kMaxXPathLength = 4096;
constexpr int kMaxXPathNesting = 32;

bool XPathWithinBounds(const std::string& expression) {
    if (expression.size() > kMaxXPathLength) return false;
    int depth = 0;
    char quote = 0;
    for (const char c : expression) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(' || c == '[') {
            if (++depth > kMaxXPathNesting) return false;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// The first node `expression` selects with the document element as context and no
// namespace bindings, when it is an element; null otherwise. Raises Xalan's exceptions.
xercesc::DOMElement* SelectByXPath(xercesc::DOMDocument* doc, const std::string& expression) {
    xalanc::XercesParserLiaison liaison;
    xalanc::XercesDOMSupport support(liaison);
    xalanc::XalanDocument* wrapped = liaison.createDocument(doc, false, true, true);
    xalanc::XercesDocumentWrapper* wrapper = liaison.mapDocumentToWrapper(wrapped);
    xalanc::XPathEvaluator evaluator;
    const xalanc::XalanDOMString text(expression.c_str());
    xalanc::XalanNode* found =
        evaluator.selectSingleNode(support, wrapped->getDocumentElement(), text.c_str());
    if (!found || !wrapper) return nullptr;
    const xercesc::DOMNode* node = wrapper->mapNode(found);
    if (!node || node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) return nullptr;
    return const_cast<xercesc::DOMElement*>(static_cast<const xercesc::DOMElement*>(node));
}

}  // namespace

bool SignTemplate(SignContext& ctx) {
    QLOG("signX", "Doing Template sign, parsing XML");
    ctx.parser.NoteElements(DSIGConstants::s_unicodeStrURIDSIG, u"Signature");
    if (!parseXML(ctx.parser, ctx.inputs, ctx.result)) return false;
    XPathRuntime::Require();
    xercesc::DOMDocument* doc = ctx.parser.getDocument();
    ctx.document = doc;
    xercesc::DOMElement* found = nullptr;
    const std::string expression = ctx.prop.cSigId ? ctx.prop.cSigId : "";
    if (expression.empty()) {
        const std::vector<xercesc::DOMElement*>& signatures = ctx.parser.NotedElements();
        if (!signatures.empty()) found = signatures.front();
    } else if (!XPathWithinBounds(expression)) {
        SetErrorCode(ctx.result, QVEX_RESULT_NO_SIGNATURE, QVEX_MSG_XPATH_TOO_COMPLEX,
                     ctx.prop.lang);
        return false;
    } else {
        try {
            found = SelectByXPath(doc, expression);
        } catch (...) {
            // A malformed expression or one with unbound prefixes selects nothing.
            found = nullptr;
        }
    }
    if (!found) {
        SetErrorCode(ctx.result, QVEX_RESULT_NO_SIGNATURE, QVEX_MSG_NO_SIGNATURE, ctx.prop.lang);
        return false;
    }
    ctx.signatureElement = found;
    // Templates written for other tools leave DigestValue and SignatureValue empty; the
    // library loads them only with a text child.
    for (const char* name : {"DigestValue", "SignatureValue"}) {
        xercesc::DOMNodeList* empty = found->getElementsByTagNameNS(
            DSIGConstants::s_unicodeStrURIDSIG, Utf8ToXml(name).c_str());
        for (XMLSize_t i = 0; empty && i < empty->getLength(); ++i) {
            xercesc::DOMNode* element = empty->item(i);
            if (!element->getFirstChild())
                element->appendChild(doc->createTextNode(Utf8ToXml("").c_str()));
        }
    }
    ctx.signature = ctx.provider.newSignatureFromDOM(doc, found);
    ctx.signature->deregisterIdAttributeName(Utf8ToXml(ctx.idAttribute).c_str());
    ctx.signature->registerIdAttributeName(Utf8ToXml(ctx.idAttribute).c_str());
    ctx.signature->setIdByAttributeName(true);
    ctx.signature->load();
    return true;
}

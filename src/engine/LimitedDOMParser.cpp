/*
 * Counts element depth, attributes per element and entity text as Xerces reports them through its
 * parser callbacks, and throws DocumentLimitExceeded as soon as one passes its bound; otherwise
 * each callback goes on to XercesDOMParser unchanged. startDocument resets the per-parse counters
 * and the noted list, so every parse is bounded on its own. startElement and endElement keep
 * depth_ balanced. startElement also collects the elements chosen through NoteElements right after
 * the base class makes them.
 */
#include "engine/LimitedDOMParser.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/framework/XMLEntityDecl.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>

#include "engine/QvexRecords.h"
#include "xmlsec/XmlText.h"

// Runs before any element or entity of a parse, so the bounds count this document only. Clearing
// noted_ drops pointers into the previous document.
void LimitedDOMParser::startDocument() {
    depth_ = 0;
    expanded_ = 0;
    noted_.clear();
    XercesDOMParser::startDocument();
}

void LimitedDOMParser::startElement(const xercesc::XMLElementDecl& elemDecl,
                                    const unsigned int urlId, const XMLCh* const elemPrefix,
                                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                                    const XMLSize_t attrCount, const bool isEmpty,
                                    const bool isRoot) {
    // Deep trees make later steps (namespace lookups, canonicalisation, serialising, which
    // recurse) slow or overflow the stack; many attributes make canonicalisation, which
    // sorts them, slow.
    if (++depth_ > kMaxElementDepth) {
        // Depth is raised before the check: the document element is depth 1, so 1000 levels pass
        // and the 1001st throws.
        throw DocumentLimitExceeded(
            QVEX_MSG_DOCUMENT_TOO_DEEP,
            "elements nested deeper than " + std::to_string(kMaxElementDepth));
    }
    // 256 attributes pass; the 257th makes the element fail before the base class builds it.
    if (attrCount > kMaxAttributesPerElement) {
        throw DocumentLimitExceeded(QVEX_MSG_TOO_MANY_ATTRIBUTES,
                                    "an element with more than " +
                                        std::to_string(kMaxAttributesPerElement) + " attributes");
    }
    // An empty element ends inside this call, through endElement.
    XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty,
                                  isRoot);
    // The element just made is the current node, whether or not it has ended already.
    if (notedName_ && xercesc::XMLString::equals(elemDecl.getBaseName(), notedName_)) {
        // The cheap base-name test above runs first, so the node is looked up only for candidates.
        xercesc::DOMNode* node = getCurrentNode();
        // The node-type test keeps the cast below valid.
        if (node && node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE &&
            xercesc::XMLString::equals(node->getNamespaceURI(), notedNamespace_))
            noted_.push_back(static_cast<xercesc::DOMElement*>(node));
    }
}

void LimitedDOMParser::endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                                  const bool isRoot, const XMLCh* const elemPrefix) {
    // Keeps the unsigned counter from wrapping should an end arrive without its start.
    if (depth_ > 0) --depth_;
    XercesDOMParser::endElement(elemDecl, urlId, isRoot, elemPrefix);
}

void LimitedDOMParser::startEntityReference(const xercesc::XMLEntityDecl& entDecl) {
    // Each reference adds its entity's full text length again. With 1024-unit entities, 1024
    // references reach exactly 1048576 and pass; the 1025th throws.
    expanded_ += entDecl.getValueLen();
    if (expanded_ > kMaxEntityExpansion) {
        throw DocumentLimitExceeded(QVEX_MSG_ENTITY_EXPANSION_TOO_LARGE,
                                    "entity expansions of more than " +
                                        std::to_string(kMaxEntityExpansion) + " characters");
    }
    XercesDOMParser::startEntityReference(entDecl);
}

void LimitedDOMParser::entityDecl(const xercesc::DTDEntityDecl& decl, const bool isPEDecl,
                                  const bool isIgnored) {
    // Only internal entities carry their text in the declaration, so external ones are not
    // measured here.
    if (!decl.isExternal() && decl.getValueLen() > kMaxEntityLength) {
        throw DocumentLimitExceeded(QVEX_MSG_ENTITY_TOO_LONG,
                                    "the entity " + XmlToUtf8(decl.getName()) + " is longer than " +
                                        std::to_string(kMaxEntityLength) + " characters");
    }
    XercesDOMParser::entityDecl(decl, isPEDecl, isIgnored);
}

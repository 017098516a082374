/*
 * Finds and reads the elements of timestamp protocol messages in a DOM tree. Both searches walk in
 * pre-order with nextInSubtree, which climbs parents to find the next sibling and stops on
 * reaching the root, so neither leaves the subtree it was given. findTSNode tests the start node
 * too, while findDescendant begins at the first node after it. Matching uses namespace URI and
 * local name only, and the text readers turn DOM strings into UTF-8, with empty strings for absent
 * nodes.
 */
#include "timestamp/TimeStampProtocol.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLString.hpp>

#include "xmlsec/XmlText.h"

using xercesc::DOMElement;
using xercesc::DOMNode;
using xercesc::XMLString;

namespace {

// The node after `node` in pre-order within the subtree of `root`, or null after its last
// node. A loop instead of recursion: a hostile document may nest deeper than the stack.
const DOMNode* nextInSubtree(const DOMNode* node, const DOMNode* root) {
    if (const DOMNode* child = node->getFirstChild()) return child;
    // Climbing stops at root, so a root without children, or a last node with no later sibling
    // inside the subtree, gives null rather than a node outside root.
    for (; node != nullptr && node != root; node = node->getParentNode()) {
        if (const DOMNode* sibling = node->getNextSibling()) return sibling;
    }
    return nullptr;
}

bool isElementNamed(const DOMNode* node, const XMLCh* ns, const XMLCh* localName) {
    return node->getNodeType() == DOMNode::ELEMENT_NODE &&
           XMLString::equals(node->getNamespaceURI(), ns) &&
           XMLString::equals(node->getLocalName(), localName);
}

}  // namespace

const XMLCh* getTSLocalName(const DOMNode* node) {
    if (node == nullptr || !XMLString::equals(node->getNamespaceURI(), kTSProtocolNamespace))
        return nullptr;
    return node->getLocalName();
}

DOMNode* findTSNode(DOMNode* node, const XMLCh* localName) {
    if (localName == nullptr) return nullptr;
    // Any node type in the protocol namespace can match, not only elements, and `node` itself is
    // the first candidate.
    for (const DOMNode* at = node; at != nullptr; at = nextInSubtree(at, node)) {
        const XMLCh* name = getTSLocalName(at);
        if (name != nullptr && XMLString::equals(name, localName)) return const_cast<DOMNode*>(at);
    }
    return nullptr;
}

DOMNode* findTSNode(DOMNode* node, const std::string& localName) {
    return findTSNode(node, Utf8ToXml(localName).c_str());
}

DOMElement* findDescendant(const DOMNode* root, const XMLCh* ns, const XMLCh* localName) {
    if (root == nullptr) return nullptr;
    for (const DOMNode* at = nextInSubtree(root, root); at != nullptr;
         at = nextInSubtree(at, root)) {
        if (isElementNamed(at, ns, localName))
            return static_cast<DOMElement*>(const_cast<DOMNode*>(at));
    }
    return nullptr;
}

std::string firstText(const DOMNode* element) {
    const DOMNode* child = element == nullptr ? nullptr : element->getFirstChild();
    if (child == nullptr) return std::string();
    const DOMNode::NodeType type = child->getNodeType();
    if (type != DOMNode::TEXT_NODE && type != DOMNode::CDATA_SECTION_NODE) return std::string();
    return XmlToUtf8(child->getNodeValue());
}

std::string attributeText(const DOMElement* element, const XMLCh* name) {
    if (element == nullptr) return std::string();
    return XmlToUtf8(element->getAttributeNS(nullptr, name));
}

/*
 * Produces the canonical form of a DOM document or element by a walk without recursion that feeds
 * CanonicalWriter. node_ and leaving_ hold the walk's position: with leaving_ false node_ is about
 * to be entered, with it true it is about to be left. Enter descends to the first child, while
 * Advance moves to the next sibling or climbs to the parent. Read drains the writer's buffer and
 * calls Produce to refill it, so bytes are made about one chunk ahead of the reader. Long text
 * nodes go out a piece at a time through text_ and textLeft_.
 */
#include "xmlsec/Canonicalizer.h"

#include <algorithm>
#include <cstring>
#include <xercesc/dom/DOM.hpp>

namespace {

using xercesc::DOMNode;

// Bytes made ahead of the reader, and UTF-16 units of one text node written in one go.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kTextChunk = 16 * 1024;

const XMLCh* LocalName(const DOMNode* node) {
    // Falls back to the qualified name for nodes that have no local name.
    const XMLCh* local = node->getLocalName();
    return local ? local : node->getNodeName();
}

}  // namespace

Canonicalizer::Canonicalizer(const DOMNode* root, C14nOptions options)
    : root_(root), writer_(std::move(options)), node_(root) {
    // For a document the apex is its document element; for an element, the element itself.
    apex_ = root->getNodeType() == DOMNode::DOCUMENT_NODE
                ? static_cast<const xercesc::DOMDocument*>(root)->getDocumentElement()
                : root;
}

std::size_t Canonicalizer::Read(unsigned char* out, std::size_t max) {
    std::string& bytes = writer_.Bytes();
    std::size_t total = 0;
    while (total < max) {
        // The buffer is emptied only once fully read, before more is produced, so it holds about
        // one chunk plus one event's output.
        if (outRead_ == bytes.size()) {
            bytes.clear();
            outRead_ = 0;
            // Once done_ is set, what is left is returned, and later calls return 0.
            if (done_) break;
            Produce();
            continue;
        }
        const std::size_t n = std::min(max - total, bytes.size() - outRead_);
        std::memcpy(out + total, bytes.data() + outRead_, n);
        outRead_ += n;
        total += n;
    }
    return total;
}

void Canonicalizer::Produce() {
    const std::string& bytes = writer_.Bytes();
    // Stops once at least kChunk unread bytes wait; one event can overshoot that.
    while (!done_ && bytes.size() - outRead_ < kChunk) {
        if (textLeft_ > 0) {
            WriteTextChunk();
        } else if (leaving_) {
            Leave(node_);
            Advance();
        } else {
            Enter(node_);
        }
    }
}

void Canonicalizer::Enter(const DOMNode* node) {
    // Set first so that a node without children, and text once its pieces are written, is left
    // next.
    leaving_ = true;
    switch (node->getNodeType()) {
        case DOMNode::ELEMENT_NODE:
            StartElement(node);
            break;
        case DOMNode::TEXT_NODE:
        case DOMNode::CDATA_SECTION_NODE: {
            auto* text = static_cast<const xercesc::DOMCharacterData*>(node);
            text_ = text->getData();
            textLeft_ = text_ ? text->getLength() : 0;
            return;
        }
        case DOMNode::COMMENT_NODE:
            writer_.Comment(node->getNodeValue(), TopLevel(node));
            return;
        case DOMNode::PROCESSING_INSTRUCTION_NODE:
            writer_.ProcessingInstruction(
                node->getNodeName(),
                static_cast<const xercesc::DOMProcessingInstruction*>(node)->getData(),
                TopLevel(node));
            return;
        case DOMNode::DOCUMENT_NODE:
        case DOMNode::ENTITY_REFERENCE_NODE:
            // Documents and entity references write nothing themselves, but their children are
            // walked.
            break;
        default:  // a document type
            return;
    }
    // With children, the walk descends and enters the first child; otherwise leaving_ stays true
    // and the node is left next.
    if (const DOMNode* child = node->getFirstChild()) {
        node_ = child;
        leaving_ = false;
    }
}

void Canonicalizer::Leave(const DOMNode* node) {
    if (node->getNodeType() == DOMNode::ELEMENT_NODE) writer_.EndElement(node->getNodeName());
}

void Canonicalizer::Advance() {
    // The root's siblings and parent lie outside the subtree, so the walk ends here.
    if (node_ == root_) {
        done_ = true;
    } else if (const DOMNode* next = node_->getNextSibling()) {
        node_ = next;
        leaving_ = false;
    } else {
        // With no sibling the parent is left next, since leaving_ is still true.
        node_ = node_->getParentNode();
    }
}

// The apex shows what it inherits: its ancestors' attributes go to the writer first.
void Canonicalizer::StartElement(const DOMNode* element) {
    if (element == apex_) {
        std::vector<const DOMNode*> ancestors;
        // Collected innermost first and fed outermost first, as Inherit requires. For a whole
        // document the apex's parent is the document node, so nothing is inherited.
        for (const DOMNode* a = element->getParentNode(); a; a = a->getParentNode())
            if (a->getNodeType() == DOMNode::ELEMENT_NODE) ancestors.push_back(a);
        for (auto a = ancestors.rbegin(); a != ancestors.rend(); ++a)
            for (const C14nAttribute& attribute : Attributes(*a)) writer_.Inherit(attribute);
    }
    const std::vector<C14nAttribute>& attributes = Attributes(element);
    writer_.StartElement(element->getNodeName(), attributes.data(), attributes.size());
}

const std::vector<C14nAttribute>& Canonicalizer::Attributes(const DOMNode* element) {
    // One vector is reused, so the returned reference holds only until the next call.
    attributes_.clear();
    const xercesc::DOMNamedNodeMap* map = element->getAttributes();
    for (XMLSize_t i = 0; map && i < map->getLength(); ++i) {
        const DOMNode* attribute = map->item(i);
        attributes_.push_back({attribute->getNodeName(), attribute->getNamespaceURI(),
                               LocalName(attribute), attribute->getNodeValue()});
    }
    return attributes_;
}

bool Canonicalizer::TopLevel(const DOMNode* node) const {
    const DOMNode* parent = node->getParentNode();
    return parent && parent->getNodeType() == DOMNode::DOCUMENT_NODE;
}

void Canonicalizer::WriteTextChunk() {
    std::size_t n = std::min(textLeft_, kTextChunk);
    // A surrogate pair stays in one piece.
    if (n < textLeft_ && text_[n - 1] >= 0xD800 && text_[n - 1] <= 0xDBFF) ++n;
    writer_.Text(text_, n);
    text_ += n;
    textLeft_ -= n;
}

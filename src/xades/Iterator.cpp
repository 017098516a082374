/*
 * Matches sibling DOM nodes against one namespace URI and local name, which are copied at
 * construction so the caller's strings may go away. Reset, supplied by each subclass, puts
 * current_ on the first node of the walk; Iterate and EnforceFirst then move current_ past what
 * they return, so successive calls continue where the last one stopped.
 */
#include "xades/Iterator.h"

#include <xercesc/dom/DOM.hpp>

using xercesc::DOMElement;
using xercesc::DOMNode;
using xercesc::XMLString;

namespace XAdES {

namespace {

XmlString Copy(const XMLCh* text) { return text == nullptr ? XmlString() : XmlString(text); }

}  // namespace

Iterator::Iterator(DOMElement* start, const XMLCh* namespaceUri, const XMLCh* localName)
    : start_(start), namespaceUri_(Copy(namespaceUri)), localName_(Copy(localName)) {}

Iterator::~Iterator() = default;

const XMLCh* Iterator::GetNSLocalName(const DOMNode* node) const {
    if (node == nullptr) return nullptr;
    const XMLCh* uri = node->getNamespaceURI();
    // A node with no namespace never matches, even when the iterator was built with a null or
    // empty URI.
    if (uri == nullptr || namespaceUri_ != uri) return nullptr;
    return node->getLocalName();
}

bool Iterator::Matches(const DOMNode* node) const {
    if (node->getNodeType() != DOMNode::ELEMENT_NODE) return false;
    const XMLCh* localName = GetNSLocalName(node);
    return localName != nullptr && localName_ == localName;
}

DOMElement* Iterator::Iterate() {
    while (current_ != nullptr) {
        DOMNode* node = current_;
        // Advanced before the test so that the next call starts after a returned element.
        current_ = node->getNextSibling();
        if (Matches(node)) return static_cast<DOMElement*>(node);
    }
    return nullptr;
}

DOMElement* Iterator::EnforceFirst() {
    Reset();
    // Text, comment and other non-element nodes before the first element are skipped, so
    // whitespace does not stop an element from counting as first.
    while (current_ != nullptr && current_->getNodeType() != DOMNode::ELEMENT_NODE) {
        current_ = current_->getNextSibling();
    }
    if (current_ == nullptr || !Matches(current_)) return nullptr;
    DOMNode* first = current_;
    current_ = first->getNextSibling();
    return static_cast<DOMElement*>(first);
}

ChildIterator::ChildIterator(DOMElement* parent, const XMLCh* namespaceUri, const XMLCh* localName)
    : Iterator(parent, namespaceUri, localName) {
    ChildIterator::Reset();
}

void ChildIterator::Reset() { current_ = start_ == nullptr ? nullptr : start_->getFirstChild(); }

SiblingIterator::SiblingIterator(DOMElement* start, const XMLCh* namespaceUri,
                                 const XMLCh* localName)
    : Iterator(start, namespaceUri, localName) {
    SiblingIterator::Reset();
}

void SiblingIterator::Reset() { current_ = start_ == nullptr ? nullptr : start_->getNextSibling(); }

}  // namespace XAdES

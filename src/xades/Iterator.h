#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include "xmlsec/XmlText.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace XAdES {

// Walks sibling nodes for elements of one namespace URI and local name (prefixes do not
// matter). ChildIterator walks the children of an element, SiblingIterator the siblings
// after one. The DOM is borrowed and must outlive the iterator; a null start element gives
// an empty walk. One thread.
class Iterator {
public:
    virtual ~Iterator();
    Iterator(const Iterator&) = delete;
    Iterator& operator=(const Iterator&) = delete;

    // Goes back to the first node of the walk.
    virtual void Reset() = 0;

    // The next matching element from the current node on, skipping every other node; the
    // node after it becomes current. Null at the end.
    xercesc::DOMElement* Iterate();

    // Resets; returns the first element of the walk when it matches (the node after it
    // becomes current), else null (the current node stays on that first element). A
    // following Iterate finds a further match anywhere after it.
    xercesc::DOMElement* EnforceFirst();

    // The local name of `node` when it is in the iterator's namespace, else null.
    const XMLCh* GetNSLocalName(const xercesc::DOMNode* node) const;

protected:
    Iterator(xercesc::DOMElement* start, const XMLCh* namespaceUri, const XMLCh* localName);

    bool Matches(const xercesc::DOMNode* node) const;

    xercesc::DOMElement* start_;
    xercesc::DOMNode* current_ = nullptr;
    XmlString namespaceUri_;
    XmlString localName_;
};

class ChildIterator : public Iterator {
public:
    // Over the children of `parent` (may be null).
    ChildIterator(xercesc::DOMElement* parent, const XMLCh* namespaceUri, const XMLCh* localName);
    void Reset() override;
};

class SiblingIterator : public Iterator {
public:
    // Over the siblings after `start` (may be null).
    SiblingIterator(xercesc::DOMElement* start, const XMLCh* namespaceUri, const XMLCh* localName);
    void Reset() override;
};

}  // namespace XAdES

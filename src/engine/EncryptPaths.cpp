/*
 * Selects elements of a DOM document by the ";"-ended index paths and passes each one to a
 * callback. It walks with an element-only tree walker that starts at the document element and is
 * rebuilt after every selection.
 */
#include "engine/EncryptPaths.h"

#include <cstdlib>
#include <memory>
#include <xercesc/dom/DOM.hpp>

#include "xmlsec/XmlHandles.h"

namespace {

using Walker = XmlHandles::Ptr<xercesc::DOMTreeWalker>;

Walker ElementWalker(xercesc::DOMDocument* document) {
    xercesc::DOMElement* root = document->getDocumentElement();
    if (!root) return nullptr;
    return Walker(
        document->createTreeWalker(root, xercesc::DOMNodeFilter::SHOW_ELEMENT, nullptr, true));
}

}  // namespace

int WalkEncryptionPaths(xercesc::DOMDocument* document, const std::string& nodePaths,
                        const std::function<void(xercesc::DOMElement*)>& select) {
    Walker walker = ElementWalker(document);
    if (!walker) return -1;
    // Null once a step of the current path found no element: the path selects nothing,
    // whatever its later steps would find below some other element.
    xercesc::DOMNode* selected = walker->getCurrentNode();
    int count = 0;
    // The leading "0" places the first path where every later path starts after a reset: its own
    // tokens begin at the first child element of the document element.
    std::string rest = "0;" + nodePaths;
    // An empty token (two ";" in a row) ends the walk, just as the end of the text does.
    for (std::size_t end = rest.find(';'); end != std::string::npos && end > 0;
         end = rest.find(';')) {
        const std::string token = rest.substr(0, end);
        rest.erase(0, end + 1);
        if (token != "X") {
            for (int n = std::atoi(token.c_str()); n > 0 && selected; --n)
                selected = walker->nextSibling();
            // When the next token starts with "X", the walker stays here, so that token selects
            // this element rather than its first child.
            if (selected && rest.compare(0, 1, "X") != 0) selected = walker->firstChild();
            continue;
        }
        if (!selected) return -1;
        select(static_cast<xercesc::DOMElement*>(selected));
        ++count;
        // The walker is rebuilt because `select` may have replaced the selected element, which
        // would leave the old walker on a node outside the tree.
        walker = ElementWalker(document);
        if (!walker) return -1;
        selected = walker->firstChild();
    }
    return count;
}

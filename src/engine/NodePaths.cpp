/*
 * Interprets the node-path language with a Xerces tree walker over root's elements. It marks
 * elements with Id attributes and signature references in the way the form chosen from the option
 * bits requires. A "0;" is put in front so that the first token starts on the root. Number tokens
 * move among siblings and may step down. "X" marks the current element and, except in the
 * enveloped form, starts the walk again with a fresh walker. fail() moves an enveloped signature
 * element under the root before reporting failure.
 */
#include "engine/NodePaths.h"

#include <cstdlib>
#include <memory>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGSignature.hpp>

#include "engine/IDGenerator.h"
#include "engine/QvexCode.h"
#include "xmlsec/XmlHandles.h"
#include "xmlsec/XmlText.h"

namespace {

enum class Form { kNone, kDetached, kEnveloped, kEnveloping };

// The order of the tests decides when several bits are set: detached before enveloped before
// enveloping.
Form FormOf(int32_t outputType) {
    if (isOutputType(outputType, QVEX_OPTION_DETACHED)) return Form::kDetached;
    if (isOutputType(outputType, QVEX_OPTION_ENVELOPED)) return Form::kEnveloped;
    if (isOutputType(outputType, QVEX_OPTION_ENVELOPING)) return Form::kEnveloping;
    return Form::kNone;
}

using Walker = XmlHandles::Ptr<xercesc::DOMTreeWalker>;

// Whether the walk goes on after the token before `rest` with a token that is a move: only
// then does a move step down, so text after the last ";" changes nothing.
bool ContinuesWithMove(const std::string& rest) {
    const std::string::size_type semicolon = rest.find(';');
    // For rest "2;X;" this gives true. For "X;", "" or ";" it gives false, so no step down is made
    // before a mark or the end.
    return semicolon != std::string::npos && semicolon != 0 && rest[0] != 'X';
}

}  // namespace

bool processXMLNodes(const std::string& idAttributeName, int32_t outputType,
                     xercesc::DOMDocument* doc, std::string nodePath, DSIGSignature* signature,
                     xercesc::DOMElement* signatureElement, xercesc::DOMElement* root,
                     int& idCounter, const XMLCh* digestMethod, IDGenerator& ids) {
    const Form form = FormOf(outputType);
    const XmlString attributeName = Utf8ToXml(idAttributeName);
    // The walker shows only elements and starts on root; the last argument lets it walk into
    // entity-reference expansions.
    auto newWalker = [doc, root] {
        return Walker(
            doc->createTreeWalker(root, xercesc::DOMNodeFilter::SHOW_ELEMENT, nullptr, true));
    };
    // Used for every failure so that the enveloped signature element is never left outside the
    // document.
    auto fail = [&] {
        if (form == Form::kEnveloped && signatureElement != nullptr) {
            root->appendChild(signatureElement);
        }
        return false;
    };

    Walker walker = newWalker();
    xercesc::DOMNode* current = walker->getCurrentNode();
    // For nodePath "1;X;" the path is "0;1;X;". "0" stays on the root and, since "1;" follows,
    // steps to its first child. "1" moves to the second child and does not step down because "X"
    // follows. "X" then marks that child.
    std::string path = "0;" + nodePath;
    for (;;) {
        const std::string::size_type semicolon = path.find(';');
        // An empty token or text with no ";" ends the walk here, with current still checked below.
        if (semicolon == std::string::npos || semicolon == 0) break;
        // A move or step that found no element fails at the next token, before the token is read.
        if (current == nullptr) return fail();
        const std::string token = path.substr(0, semicolon);
        path.erase(0, semicolon + 1);

        if (token != "X") {
            // As atoi reads it, without its undefined behaviour for numbers out of range.
            const long steps = std::strtol(token.c_str(), nullptr, 10);
            // A token that is not a number reads as 0, and a negative count moves nothing, so both
            // only allow the step down.
            for (long i = 0; i < steps && current != nullptr; ++i) current = walker->nextSibling();
            if (current != nullptr && ContinuesWithMove(path)) current = walker->firstChild();
            continue;
        }

        // The Id is taken and counted before the form is known, so the none form uses one up too.
        const std::string id = ids.GetItem(static_cast<uint64_t>(idCounter));
        ++idCounter;
        const XmlString uri = Utf8ToXml("#" + id);
        const XmlString idText = Utf8ToXml(id);
        auto* element = static_cast<xercesc::DOMElement*>(current);
        switch (form) {
            case Form::kDetached:
                // A detached signature cannot reference the document it lies in.
                if (element == root) return fail();
                element->setAttributeNS(nullptr, attributeName.c_str(), idText.c_str());
                signature->createReference(uri.c_str(), digestMethod);
                break;
            case Form::kEnveloped: {
                DSIGReference* reference = nullptr;
                if (element == root) {
                    // An empty URI references the whole document, so the root needs no Id
                    // attribute.
                    reference = signature->createReference(u"", digestMethod);
                } else {
                    element->setAttributeNS(nullptr, attributeName.c_str(), idText.c_str());
                    reference = signature->createReference(uri.c_str(), digestMethod);
                }
                reference->appendEnvelopedSignatureTransform();
                reference->appendCanonicalizationTransform(DSIGConstants::s_unicodeStrURIC14N_NOC);
                break;
            }
            case Form::kEnveloping:
                element->setAttributeNS(nullptr, attributeName.c_str(), idText.c_str());
                signature->createReference(uri.c_str(), digestMethod);
                break;
            case Form::kNone:
                break;
        }

        if (form == Form::kEnveloped) continue;  // the walk goes on from the marked element
        // A fresh walker starts again on root, so the next tokens count from the top of the tree.
        walker = newWalker();
        if (form == Form::kEnveloping && path.compare(0, 1, "X") == 0) {
            current = walker->getCurrentNode();
        } else {
            current = walker->firstChild();
        }
    }

    // Reached when the last move or step down left no element.
    if (current == nullptr) return fail();
    if (form == Form::kEnveloped && signatureElement != nullptr) {
        // The element where the walk ended receives the signature as its last child.
        current->appendChild(signatureElement);
    }
    return true;
}

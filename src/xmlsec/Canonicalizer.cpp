#include "xmlsec/Canonicalizer.h"

#include <algorithm>
#include <cstring>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLUniDefs.hpp>
#include <xsec/framework/XSECException.hpp>

namespace {

using xercesc::DOMNode;

// Bytes made ahead of the reader, and UTF-16 units of one text node written in one go.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kTextChunk = 16 * 1024;

const XMLCh kEmpty[] = {0};
const XMLCh kXml[] = {'x', 'm', 'l', 0};
const XMLCh kDefault[] = {'#', 'd', 'e', 'f', 'a', 'u', 'l', 't', 0};

const XMLCh* OrEmpty(const XMLCh* text) { return text ? text : kEmpty; }

bool Same(const XMLCh* a, const XMLCh* b) {
    return xercesc::XMLString::equals(OrEmpty(a), OrEmpty(b));
}

// Order of Unicode code points, which for UTF-16 differs from the order of units where
// surrogates meet units from U+E000 up.
int CompareCodePoints(const XMLCh* a, const XMLCh* b) {
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (;; ++a, ++b) {
        if (*a != *b) {
            auto rank = [](unsigned c) {
                return c >= 0xE000 ? c - 0x800 : c >= 0xD800 ? c + 0x2000 : c;
            };
            return rank(*a) < rank(*b) ? -1 : 1;
        }
        if (*a == 0) return 0;
    }
}

// Whether the attribute `name` declares a namespace; `prefix` gets its prefix ("" for the
// default namespace).
bool IsNamespaceDeclaration(const XMLCh* name, const XMLCh** prefix) {
    static const XMLCh xmlns[] = {'x', 'm', 'l', 'n', 's', 0};
    if (!xercesc::XMLString::startsWith(name, xmlns)) return false;
    if (name[5] == 0) {
        *prefix = kEmpty;
        return true;
    }
    if (name[5] != ':') return false;
    *prefix = name + 6;
    return true;
}

bool IsXmlAttribute(const XMLCh* name) {
    return name[0] == 'x' && name[1] == 'm' && name[2] == 'l' && name[3] == ':';
}

const XMLCh* LocalName(const DOMNode* node) {
    const XMLCh* local = node->getLocalName();
    return local ? local : node->getNodeName();
}

}  // namespace

Canonicalizer::Canonicalizer(const DOMNode* root, C14nOptions options)
    : root_(root), options_(std::move(options)), node_(root) {
    apex_ = root->getNodeType() == DOMNode::DOCUMENT_NODE
                ? static_cast<const xercesc::DOMDocument*>(root)->getDocumentElement()
                : root;
}

std::vector<XmlString> Canonicalizer::ParsePrefixList(const XMLCh* list) {
    std::vector<XmlString> prefixes;
    XmlString current;
    for (const XMLCh* c = OrEmpty(list);; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n' || *c == 0) {
            if (!current.empty()) prefixes.push_back(current == kDefault ? XmlString() : current);
            current.clear();
            if (*c == 0) return prefixes;
        } else {
            current += *c;
        }
    }
}

std::size_t Canonicalizer::Read(unsigned char* out, std::size_t max) {
    std::size_t total = 0;
    while (total < max) {
        if (outRead_ == out_.size()) {
            out_.clear();
            outRead_ = 0;
            if (done_) break;
            Produce();
            continue;
        }
        const std::size_t n = std::min(max - total, out_.size() - outRead_);
        std::memcpy(out + total, out_.data() + outRead_, n);
        outRead_ += n;
        total += n;
    }
    return total;
}

void Canonicalizer::Produce() {
    while (!done_ && out_.size() - outRead_ < kChunk) {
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
            if (options_.comments)
                WriteTopLevel("<!--", node->getNodeValue(), nullptr, "-->", node);
            return;
        case DOMNode::PROCESSING_INSTRUCTION_NODE:
            WriteTopLevel("<?", node->getNodeName(),
                          static_cast<const xercesc::DOMProcessingInstruction*>(node)->getData(),
                          "?>", node);
            return;
        case DOMNode::DOCUMENT_NODE:
        case DOMNode::ENTITY_REFERENCE_NODE:
            break;
        default:  // a document type
            return;
    }
    if (const DOMNode* child = node->getFirstChild()) {
        node_ = child;
        leaving_ = false;
    }
}

void Canonicalizer::Leave(const DOMNode* node) {
    if (node->getNodeType() != DOMNode::ELEMENT_NODE) return;
    Write("</");
    Write(node->getNodeName(), Escape::kNone);
    Write(">");
    inScope_.resize(inScopeMarks_.back());
    inScopeMarks_.pop_back();
    used_.resize(usedMarks_.back());
    usedMarks_.pop_back();
    if (node == apex_) afterDocumentElement_ = true;
}

void Canonicalizer::Advance() {
    if (node_ == root_) {
        done_ = true;
    } else if (const DOMNode* next = node_->getNextSibling()) {
        node_ = next;
        leaving_ = false;
    } else {
        node_ = node_->getParentNode();
    }
}

void Canonicalizer::StartElement(const DOMNode* element) {
    inScopeMarks_.push_back(inScope_.size());
    usedMarks_.push_back(used_.size());
    const bool apex = element == apex_;
    Write("<");
    Write(element->getNodeName(), Escape::kNone);

    rendered_.clear();
    CollectNamespaces(element, apex);
    if (options_.exclusive) RenderExclusive(element);
    std::sort(rendered_.begin(), rendered_.end(), [](const Binding& a, const Binding& b) {
        return CompareCodePoints(a.prefix, b.prefix) < 0;
    });
    for (const Binding& binding : rendered_) {
        Write(*binding.prefix ? " xmlns:" : " xmlns");
        Write(binding.prefix, Escape::kNone);
        Write("=\"");
        Write(binding.uri, Escape::kAttribute);
        Write("\"");
    }

    attributes_.clear();
    CollectAttributes(element, apex);
    std::sort(attributes_.begin(), attributes_.end(), [](const Attribute& a, const Attribute& b) {
        const int byUri = CompareCodePoints(a.uri, b.uri);
        return byUri != 0 ? byUri < 0 : CompareCodePoints(a.local, b.local) < 0;
    });
    for (const Attribute& attribute : attributes_) {
        Write(" ");
        Write(attribute.node->getNodeName(), Escape::kNone);
        Write("=\"");
        Write(attribute.node->getNodeValue(), Escape::kAttribute);
        Write("\"");
    }
    Write(">");
}

// Pushes the element's declarations; for the apex first those of its ancestors, since the
// apex shows every namespace in scope. In canonical XML 1.0 (and for the prefixes an
// exclusive PrefixList names) an element renders the declarations whose value differs from
// its parent's, the apex all but an empty default.
void Canonicalizer::CollectNamespaces(const DOMNode* element, bool apex) {
    if (apex) {
        std::vector<const DOMNode*> ancestors;
        for (const DOMNode* a = element->getParentNode(); a; a = a->getParentNode())
            if (a->getNodeType() == DOMNode::ELEMENT_NODE) ancestors.push_back(a);
        for (auto a = ancestors.rbegin(); a != ancestors.rend(); ++a) {
            const xercesc::DOMNamedNodeMap* attributes = (*a)->getAttributes();
            for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
                const DOMNode* attribute = attributes->item(i);
                const XMLCh* prefix;
                if (IsNamespaceDeclaration(attribute->getNodeName(), &prefix))
                    inScope_.push_back({prefix, OrEmpty(attribute->getNodeValue())});
            }
        }
    }
    const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
    for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
        const DOMNode* attribute = attributes->item(i);
        const XMLCh* prefix;
        if (!IsNamespaceDeclaration(attribute->getNodeName(), &prefix)) continue;
        const XMLCh* uri = OrEmpty(attribute->getNodeValue());
        const XMLCh* before = kEmpty;
        for (auto b = inScope_.rbegin(); b != inScope_.rend(); ++b)
            if (Same(b->prefix, prefix)) {
                before = b->uri;
                break;
            }
        inScope_.push_back({prefix, uri});
        if (!apex && Inclusive(prefix) && !Same(uri, before)) Render(prefix, uri);
    }
    if (!apex) return;
    for (auto b = inScope_.rbegin(); b != inScope_.rend(); ++b) {
        bool shadowed = false;
        for (auto later = inScope_.rbegin(); later != b && !shadowed; ++later)
            shadowed = Same(later->prefix, b->prefix);
        if (!shadowed && *b->uri && Inclusive(b->prefix)) Render(b->prefix, b->uri);
    }
}

// Exclusive canonicalisation: the namespaces of the prefixes the element itself uses (its
// own, its attributes'), when the nearest output ancestor using the same prefix had another
// value in scope.
void Canonicalizer::RenderExclusive(const DOMNode* element) {
    auto consider = [this](const XMLCh* prefix) {
        for (std::size_t i = usedMarks_.back(); i < used_.size(); ++i)
            if (Same(used_[i].prefix, prefix)) return;
        if (Inclusive(prefix)) return;
        const XMLCh* uri = nullptr;
        for (auto b = inScope_.rbegin(); b != inScope_.rend() && !uri; ++b)
            if (Same(b->prefix, prefix)) uri = b->uri;
        if (!uri && *prefix) return;  // a prefix nothing declares
        uri = OrEmpty(uri);
        const XMLCh* before = kEmpty;
        for (std::size_t i = usedMarks_.back(); i-- > 0;)
            if (Same(used_[i].prefix, prefix)) {
                before = used_[i].uri;
                break;
            }
        if (!Same(uri, before)) Render(prefix, uri);
        used_.push_back({prefix, uri});
    };
    consider(OrEmpty(element->getPrefix()));
    const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
    for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
        const DOMNode* attribute = attributes->item(i);
        const XMLCh* prefix = attribute->getPrefix();
        const XMLCh* ignored;
        if (prefix && *prefix && !Same(prefix, kXml) &&
            !IsNamespaceDeclaration(attribute->getNodeName(), &ignored))
            consider(prefix);
    }
}

void Canonicalizer::Render(const XMLCh* prefix, const XMLCh* uri) {
    if (!Same(prefix, kXml)) rendered_.push_back({prefix, uri});
}

bool Canonicalizer::Inclusive(const XMLCh* prefix) const {
    if (!options_.exclusive) return true;
    for (const XmlString& listed : options_.inclusivePrefixes)
        if (listed == prefix) return true;
    return false;
}

// The element's attributes; canonical XML 1.0 gives the apex the xml: attributes of its
// ancestors it does not set itself (the nearest one of each name).
void Canonicalizer::CollectAttributes(const DOMNode* element, bool apex) {
    const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
    const XMLCh* ignored;
    for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
        const DOMNode* attribute = attributes->item(i);
        if (!IsNamespaceDeclaration(attribute->getNodeName(), &ignored))
            attributes_.push_back(
                {attribute, OrEmpty(attribute->getNamespaceURI()), LocalName(attribute)});
    }
    if (!apex || options_.exclusive) return;
    for (const DOMNode* a = element->getParentNode(); a; a = a->getParentNode()) {
        const xercesc::DOMNamedNodeMap* inherited = a->getAttributes();
        for (XMLSize_t i = 0; inherited && i < inherited->getLength(); ++i) {
            const DOMNode* attribute = inherited->item(i);
            const XMLCh* name = attribute->getNodeName();
            if (!IsXmlAttribute(name)) continue;
            bool set = false;
            for (const Attribute& present : attributes_)
                set = set || xercesc::XMLString::equals(present.node->getNodeName(), name);
            if (!set)
                attributes_.push_back(
                    {attribute, OrEmpty(attribute->getNamespaceURI()), LocalName(attribute)});
        }
    }
}

// A comment or processing instruction; beside the document element a line break separates
// it from the element.
void Canonicalizer::WriteTopLevel(const char* open, const XMLCh* first, const XMLCh* second,
                                  const char* close, const DOMNode* node) {
    const DOMNode* parent = node->getParentNode();
    const bool topLevel = parent && parent->getNodeType() == DOMNode::DOCUMENT_NODE;
    if (topLevel && afterDocumentElement_) Write("\n");
    Write(open);
    Write(first, Escape::kNone);
    if (second && *second) {
        Write(" ");
        Write(second, Escape::kNone);
    }
    Write(close);
    if (topLevel && !afterDocumentElement_) Write("\n");
}

void Canonicalizer::WriteTextChunk() {
    std::size_t n = std::min(textLeft_, kTextChunk);
    // A surrogate pair stays in one piece.
    if (n < textLeft_ && text_[n - 1] >= 0xD800 && text_[n - 1] <= 0xDBFF) ++n;
    Write(text_, n, Escape::kText);
    text_ += n;
    textLeft_ -= n;
}

void Canonicalizer::Write(const char* ascii) { out_.append(ascii); }

void Canonicalizer::Write(const XMLCh* text, Escape escape) {
    text = OrEmpty(text);
    Write(text, xercesc::XMLString::stringLen(text), escape);
}

void Canonicalizer::Write(const XMLCh* text, std::size_t length, Escape escape) {
    // At most six bytes for one unit ("&quot;"; a surrogate pair takes four for two).
    const std::size_t start = out_.size();
    out_.resize(start + 6 * length);
    char* out = &out_[start];
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned c = text[i];
        if (c < 0x80) {
            const char* entity = nullptr;
            switch (c) {
                case '&':
                    entity = escape != Escape::kNone ? "&amp;" : nullptr;
                    break;
                case '<':
                    entity = escape != Escape::kNone ? "&lt;" : nullptr;
                    break;
                case '>':
                    entity = escape == Escape::kText ? "&gt;" : nullptr;
                    break;
                case '"':
                    entity = escape == Escape::kAttribute ? "&quot;" : nullptr;
                    break;
                case '\t':
                    entity = escape == Escape::kAttribute ? "&#x9;" : nullptr;
                    break;
                case '\n':
                    entity = escape == Escape::kAttribute ? "&#xA;" : nullptr;
                    break;
                case '\r':
                    entity = escape != Escape::kNone ? "&#xD;" : nullptr;
                    break;
                default:
                    break;
            }
            if (entity) {
                const std::size_t n = std::strlen(entity);
                std::memcpy(out, entity, n);
                out += n;
            } else {
                *out++ = static_cast<char>(c);
            }
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            const unsigned low = i + 1 < length ? text[i + 1] : 0;
            if (c > 0xDBFF || low < 0xDC00 || low > 0xDFFF)
                throw XSECException(XSECException::TransformError,
                                    "Canonicalization: text that is not valid UTF-16");
            const unsigned point = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            *out++ = static_cast<char>(0xF0 | (point >> 18));
            *out++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (point & 0x3F));
            ++i;
        }
    }
    out_.resize(out - out_.data());
}

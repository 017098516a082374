/*
 * Turns document events into Canonical XML 1.0 or exclusive canonical bytes. StartElement first
 * pushes a mark. It then gathers the element's namespace bindings into inScope_, and for exclusive
 * mode the prefixes the element visibly uses into used_. It puts the bindings to show into
 * rendered_, sorts those and the attributes, and writes them. EndElement cuts inScope_, used_ and
 * names_ back to that mark. Bindings hold offsets into names_, whose offset 0 is an empty string,
 * so 0 means both "" and "nothing found". All Inherit calls must come before the first
 * StartElement, because the apex uses up and clears what they gather.
 */
#include "xmlsec/CanonicalWriter.h"

#include <algorithm>
#include <cstring>
#include <xercesc/util/XMLString.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/framework/XSECException.hpp>

namespace {

const XMLCh kEmpty[] = {0};
const XMLCh kXml[] = {'x', 'm', 'l', 0};
// A PrefixList token for the default namespace; ParsePrefixList stores it as an empty string.
const XMLCh kDefault[] = {'#', 'd', 'e', 'f', 'a', 'u', 'l', 't', 0};

// Null texts read as "", so comparisons and writes never dereference null.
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
                // Units from U+E000 up drop by 0x800 and surrogates rise by 0x2000, so surrogates
                // rank above every other unit and keep their own order. Example: U+FF01 ranks
                // 0xF701 and high surrogate 0xD83D ranks 0xF83D, so the pair (code point above
                // U+FFFF) sorts last.
                return c >= 0xE000 ? c - 0x800 : c >= 0xD800 ? c + 0x2000 : c;
            };
            // A string that ends first meets its NUL here, which ranks lowest, so a prefix of
            // another string sorts before it.
            return rank(*a) < rank(*b) ? -1 : 1;
        }
        if (*a == 0) return 0;
    }
}

// Length of the prefix of a qualified name; 0 when it has none.
std::size_t PrefixLength(const XMLCh* qname) {
    for (std::size_t i = 0; qname[i]; ++i)
        if (qname[i] == ':') return i;
    return 0;
}

}  // namespace

bool IsNamespaceDeclaration(const XMLCh* name, const XMLCh** prefix) {
    static const XMLCh xmlns[] = {'x', 'm', 'l', 'n', 's', 0};
    // Checking the sixth unit rejects names that only start with xmlns, such as "xmlnsx". For
    // "xmlns:p" the prefix points into `name` at "p".
    if (!xercesc::XMLString::startsWith(name, xmlns)) return false;
    if (name[5] != 0 && name[5] != ':') return false;
    if (prefix) *prefix = name[5] == 0 ? kEmpty : name + 6;
    return true;
}

bool IsXmlAttribute(const XMLCh* name) {
    // The && chain stops at the first mismatch, so a name shorter than four units ends at its NUL
    // without reading past it.
    return name[0] == 'x' && name[1] == 'm' && name[2] == 'l' && name[3] == ':';
}

bool C14nOptionsFor(const XMLCh* method, C14nOptions& options) {
    using xercesc::XMLString;
    // Either exclusive URI sets exclusive, and either with-comments URI sets comments. The
    // inclusive URI without comments sets neither flag, hence its separate check below. On false
    // `options` is untouched, and inclusivePrefixes is never changed here.
    const bool exclusive = XMLString::equals(method, DSIGConstants::s_unicodeStrURIEXC_C14N_NOC) ||
                           XMLString::equals(method, DSIGConstants::s_unicodeStrURIEXC_C14N_COM);
    const bool comments = XMLString::equals(method, DSIGConstants::s_unicodeStrURIEXC_C14N_COM) ||
                          XMLString::equals(method, DSIGConstants::s_unicodeStrURIC14N_COM);
    if (!exclusive && !comments &&
        !XMLString::equals(method, DSIGConstants::s_unicodeStrURIC14N_NOC))
        return false;
    options.exclusive = exclusive;
    options.comments = comments;
    return true;
}

// names_ starts as a single NUL so that offset 0 reads as an empty string.
CanonicalWriter::CanonicalWriter(C14nOptions options)
    : options_(std::move(options)), names_(1, 0) {}

std::vector<XmlString> CanonicalWriter::ParsePrefixList(const XMLCh* list) {
    std::vector<XmlString> prefixes;
    XmlString current;
    for (const XMLCh* c = OrEmpty(list);; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n' || *c == 0) {
            // Whitespace or the end closes a token, and runs of whitespace add nothing: "#default
            // ds" gives ["", "ds"].
            if (!current.empty()) prefixes.push_back(current == kDefault ? XmlString() : current);
            current.clear();
            if (*c == 0) return prefixes;
        } else {
            current += *c;
        }
    }
}

// Offset of a copy of `text` (offset 0 is "").
std::size_t CanonicalWriter::Keep(const XMLCh* text, std::size_t length) {
    // Empty texts share offset 0; others are appended with their own NUL. Offsets, unlike
    // pointers, survive names_ growing, and EndElement truncates names_ to drop what an element
    // kept.
    if (length == 0) return 0;
    const std::size_t at = names_.size();
    names_.append(text, length);
    names_.push_back(0);
    return at;
}

// The index after the last binding of `prefix` in list[from, to), with its URI's offset in
// `uri`; 0 when there is none.
std::size_t CanonicalWriter::Find(const std::vector<Binding>& list, std::size_t from,
                                  std::size_t to, const XMLCh* prefix, std::size_t* uri) const {
    // Searches backwards, so the latest (innermost) binding wins. Returning i + 1 leaves 0 free
    // for "not found", in which case `uri` is untouched and callers preset it to 0. Example:
    // [a→u1, a→u2] gives 2 with u2.
    for (std::size_t i = to; i-- > from;)
        if (Same(At(list[i].prefix), prefix)) {
            *uri = list[i].uri;
            return i + 1;
        }
    return 0;
}

void CanonicalWriter::Inherit(const C14nAttribute& attribute) {
    const XMLCh* prefix;
    // Ancestors' declarations enter scope without rendering; the apex's pass in CollectNamespaces
    // decides what shows. Their xml: attributes are kept only for inclusive canonicalisation, with
    // borrowed texts.
    if (IsNamespaceDeclaration(attribute.qname, &prefix))
        DeclareInScope(prefix, xercesc::XMLString::stringLen(prefix), OrEmpty(attribute.value),
                       false);
    else if (IsXmlAttribute(attribute.qname) && !options_.exclusive)
        inherited_.push_back(
            {attribute.qname, OrEmpty(attribute.uri), attribute.local, attribute.value});
}

void CanonicalWriter::StartElement(const XMLCh* qname, const C14nAttribute* attributes,
                                   std::size_t count) {
    // The first element started is the apex; every later call sees apexStarted_ already set.
    const bool apex = !apexStarted_;
    apexStarted_ = true;
    ++depth_;
    // The mark is taken before anything of this element is kept, so EndElement drops exactly its
    // bindings, used prefixes and stored names.
    marks_.push_back({inScope_.size(), used_.size(), names_.size()});
    Write("<");
    Write(qname, Escape::kNone);

    rendered_.clear();
    CollectNamespaces(attributes, count, apex);
    if (options_.exclusive) RenderExclusive(qname, attributes, count);
    // The default namespace, with an empty prefix, sorts first.
    std::sort(rendered_.begin(), rendered_.end(), [this](const Binding& a, const Binding& b) {
        return CompareCodePoints(At(a.prefix), At(b.prefix)) < 0;
    });
    for (const Binding& binding : rendered_) {
        Write(*At(binding.prefix) ? " xmlns:" : " xmlns");
        Write(At(binding.prefix), Escape::kNone);
        Write("=\"");
        Write(At(binding.uri), Escape::kAttribute);
        Write("\"");
    }

    attributes_.clear();
    CollectAttributes(attributes, count, apex);
    // Attributes sort by namespace URI, then by local name; attributes in no namespace have URI ""
    // and so come first.
    std::sort(attributes_.begin(), attributes_.end(), [](const Attribute& a, const Attribute& b) {
        const int byUri = CompareCodePoints(a.uri, b.uri);
        return byUri != 0 ? byUri < 0 : CompareCodePoints(a.local, b.local) < 0;
    });
    for (const Attribute& attribute : attributes_) {
        Write(" ");
        Write(attribute.qname, Escape::kNone);
        Write("=\"");
        Write(attribute.value, Escape::kAttribute);
        Write("\"");
    }
    Write(">");
}

void CanonicalWriter::EndElement(const XMLCh* qname) {
    Write("</");
    Write(qname, Escape::kNone);
    Write(">");
    const Mark mark = marks_.back();
    marks_.pop_back();
    // Truncating to the mark restores the parent's scope before the next sibling starts.
    inScope_.resize(mark.inScope);
    used_.resize(mark.used);
    names_.resize(mark.names);
    // Depth back at zero means the apex closed; later top-level comments and processing
    // instructions get their line break before them instead of after.
    if (--depth_ == 0) afterApex_ = true;
}

// Puts the binding in scope; with `render`, the element shows it when its value differs
// from the one its parent has in scope.
void CanonicalWriter::DeclareInScope(const XMLCh* prefix, std::size_t prefixLength,
                                     const XMLCh* uri, bool render) {
    // `before` is looked up before the push, or it would find the new binding itself. With no
    // outer binding it stays 0 (""), so xmlns="" renders only under a non-empty outer default.
    // Example: parent a→u and child a→u renders nothing; child a→v renders.
    std::size_t before = 0;
    Find(inScope_, 0, inScope_.size(), prefix, &before);
    const std::size_t p = Keep(prefix, prefixLength);
    const std::size_t u = Keep(uri, xercesc::XMLString::stringLen(uri));
    inScope_.push_back({p, u});
    if (render && Inclusive(At(p)) && !Same(At(u), At(before))) Render(p, u);
}

// Pushes the element's declarations. In canonical XML 1.0 (and for the prefixes an
// exclusive PrefixList names) an element renders the declarations whose value differs from
// its parent's, the apex every namespace in scope but an empty default.
void CanonicalWriter::CollectNamespaces(const C14nAttribute* attributes, std::size_t count,
                                        bool apex) {
    // Below the apex, rendering happens in DeclareInScope. The apex passes render=false because it
    // shows every effective binding, its own and inherited alike, in the loop below.
    for (std::size_t i = 0; i < count; ++i) {
        const XMLCh* prefix;
        if (IsNamespaceDeclaration(attributes[i].qname, &prefix))
            DeclareInScope(prefix, xercesc::XMLString::stringLen(prefix),
                           OrEmpty(attributes[i].value), !apex);
    }
    if (!apex) return;
    // Walks from the innermost binding outwards. A binding is skipped when a later one rebinds its
    // prefix, or when its URI is empty. Example: inherited a→u1 and the apex's a→u2 render only
    // a→u2.
    for (std::size_t b = inScope_.size(); b-- > 0;) {
        std::size_t ignored;
        const bool shadowed =
            Find(inScope_, b + 1, inScope_.size(), At(inScope_[b].prefix), &ignored) != 0;
        if (!shadowed && *At(inScope_[b].uri) && Inclusive(At(inScope_[b].prefix)))
            Render(inScope_[b].prefix, inScope_[b].uri);
    }
}

// Exclusive canonicalisation: the namespaces of the prefixes the element itself uses (its
// own, its attributes'), when the nearest output ancestor using the same prefix had another
// value in scope.
void CanonicalWriter::RenderExclusive(const XMLCh* qname, const C14nAttribute* attributes,
                                      std::size_t count) {
    // The element's own prefix is always considered, including the empty one of the default
    // namespace.
    ConsiderExclusive(qname, PrefixLength(qname));
    for (std::size_t i = 0; i < count; ++i) {
        const XMLCh* name = attributes[i].qname;
        const std::size_t length = PrefixLength(name);
        const XMLCh* ignored;
        // Unprefixed attributes are in no namespace and use none. xml: attributes and namespace
        // declarations are skipped.
        if (length > 0 && !(length == 3 && IsXmlAttribute(name)) &&
            !IsNamespaceDeclaration(name, &ignored))
            ConsiderExclusive(name, length);
    }
}

void CanonicalWriter::ConsiderExclusive(const XMLCh* name, std::size_t length) {
    const std::size_t p = Keep(name, length);
    const XMLCh* prefix = At(p);
    // used_ from this element's mark onward belongs to this element. A prefix already handled
    // here, or one in the PrefixList (handled by CollectNamespaces), is not considered again.
    const std::size_t from = marks_.back().used;
    std::size_t ignored;
    if (Find(used_, from, used_.size(), prefix, &ignored) != 0 || Inclusive(prefix)) return;
    // The default namespace goes on with uri 0 when nothing declares it. So an element with no
    // default, under an output ancestor that showed xmlns="u", renders xmlns="".
    std::size_t uri = 0;
    const bool declared = Find(inScope_, 0, inScope_.size(), prefix, &uri) != 0;
    if (!declared && length > 0) return;  // a prefix nothing declares
    std::size_t before = 0;
    // Only the ancestors' part of used_ is searched, giving the value the nearest output ancestor
    // using this prefix relied on; with none it is "".
    Find(used_, 0, from, prefix, &before);
    if (!Same(At(uri), At(before))) Render(p, uri);
    // Recorded even when not rendered, so descendants compare against this element's value.
    used_.push_back({p, uri});
}

void CanonicalWriter::Render(std::size_t prefix, std::size_t uri) {
    // The xml prefix is never written as a declaration.
    if (!Same(At(prefix), kXml)) rendered_.push_back({prefix, uri});
}

bool CanonicalWriter::Inclusive(const XMLCh* prefix) const {
    // Inclusive canonicalisation treats every prefix as listed. An empty listed entry matches the
    // default namespace.
    if (!options_.exclusive) return true;
    for (const XmlString& listed : options_.inclusivePrefixes)
        if (listed == prefix) return true;
    return false;
}

// The element's attributes; canonical XML 1.0 gives the apex the xml: attributes of its
// ancestors it does not set itself (the nearest one of each name).
void CanonicalWriter::CollectAttributes(const C14nAttribute* attributes, std::size_t count,
                                        bool apex) {
    const XMLCh* ignored;
    for (std::size_t i = 0; i < count; ++i) {
        const C14nAttribute& a = attributes[i];
        if (!IsNamespaceDeclaration(a.qname, &ignored))
            attributes_.push_back({a.qname, OrEmpty(a.uri), a.local, a.value});
    }
    if (!apex) return;
    // Walks innermost ancestor first, so the nearest attribute of each name is pushed and outer
    // ones are then found as set. Example: grandparent xml:lang="en" and parent xml:lang="fr" give
    // fr.
    for (auto a = inherited_.rbegin(); a != inherited_.rend(); ++a) {
        bool set = false;
        for (const Attribute& present : attributes_)
            set = set || xercesc::XMLString::equals(present.qname, a->qname);
        if (!set) attributes_.push_back(*a);
    }
    // Cleared so that only the apex receives inherited attributes.
    inherited_.clear();
}

void CanonicalWriter::Text(const XMLCh* text, std::size_t length) {
    // Text escapes &, <, > and carriage return.
    Write(text, length, Escape::kText);
}

void CanonicalWriter::Comment(const XMLCh* text, bool topLevel) {
    // Without the comments option a comment vanishes entirely, line break included.
    if (options_.comments) WriteTopLevel("<!--", text, nullptr, "-->", topLevel);
}

void CanonicalWriter::ProcessingInstruction(const XMLCh* target, const XMLCh* data, bool topLevel) {
    WriteTopLevel("<?", target, data, "?>", topLevel);
}

// A comment or processing instruction; beside the document element a line break separates
// it from the element.
void CanonicalWriter::WriteTopLevel(const char* open, const XMLCh* first, const XMLCh* second,
                                    const char* close, bool topLevel) {
    // Before the apex closes, a top-level node is followed by a line break; after it closes,
    // preceded by one. Example: "<!--c-->\n<root>…</root>\n<?p?>".
    if (topLevel && afterApex_) Write("\n");
    Write(open);
    Write(first, Escape::kNone);
    // Empty or absent data writes no space, giving "<?t?>".
    if (second && *second) {
        Write(" ");
        Write(second, Escape::kNone);
    }
    Write(close);
    if (topLevel && !afterApex_) Write("\n");
}

void CanonicalWriter::Write(const char* ascii) { out_.append(ascii); }

void CanonicalWriter::Write(const XMLCh* text, Escape escape) {
    text = OrEmpty(text);
    Write(text, xercesc::XMLString::stringLen(text), escape);
}

void CanonicalWriter::Write(const XMLCh* text, std::size_t length, Escape escape) {
    // At most six bytes for one unit ("&quot;"; a surrogate pair takes four for two).
    const std::size_t start = out_.size();
    // Reserves the worst case up front and shrinks at the end, so the loop can write through a raw
    // pointer. Six bytes per unit covers "&quot;", three-byte characters and a surrogate pair's
    // four bytes.
    out_.resize(start + 6 * length);
    char* out = &out_[start];
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned c = text[i];
        if (c < 0x80) {
            const char* entity = nullptr;
            // kNone writes names raw. kText escapes &, <, > and CR. kAttribute escapes &, <, ",
            // tab, LF and CR, but leaves > as is.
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
            // A high surrogate must be followed by a low one; a lone low surrogate, or a high one
            // at the end or before any other unit, throws. Example: D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
            const unsigned low = i + 1 < length ? text[i + 1] : 0;
            if (c > 0xDBFF || low < 0xDC00 || low > 0xDFFF)
                throw XSECException(XSECException::TransformError,
                                    "Canonicalization: text that is not valid UTF-16");
            const unsigned point = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            *out++ = static_cast<char>(0xF0 | (point >> 18));
            *out++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (point & 0x3F));
            // Skips the low surrogate just consumed.
            ++i;
        }
    }
    // Shrinks the buffer to the bytes actually written.
    out_.resize(out - out_.data());
}

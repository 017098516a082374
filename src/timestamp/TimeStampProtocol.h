#pragma once

// Names of the Entrust XML timestamp protocol and the DOM searches its messages are read
// with. Elements are always compared by namespace URI and local name, never by prefix.
// Every function accepts null nodes, never throws (apart from the transcoder's exceptions
// and memory exhaustion) and needs an initialised XML parser library for its texts.
// Searches walk the tree without recursion, so documents of any depth are safe.

#include <string>
#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
class DOMNode;
XERCES_CPP_NAMESPACE_END

// The protocol's elements, written with the prefix "ts".
inline constexpr XMLCh kTSProtocolNamespace[] =
    u"http://www.entrust.com/schemas/timestamp-protocol-20020207";
inline constexpr XMLCh kTSPrefix[] = u"ts";
// The service element "tsa:service" that carries a request to the authority.
inline constexpr XMLCh kTSAServiceURN[] = u"urn:Entrust-TSA";
inline constexpr XMLCh kTSAServicePrefix[] = u"tsa";
// XML-DSig, whose digest elements sit inside protocol elements with the prefix "ds".
inline constexpr XMLCh kXmlDsigNamespace[] = u"http://www.w3.org/2000/09/xmldsig#";
inline constexpr XMLCh kXmlDsigPrefix[] = u"ds";
// The only digest method requests use, and that timestamp checks accept.
inline constexpr char kXmlDsigSha1[] = "http://www.w3.org/2000/09/xmldsig#sha1";

// The status values of a response that grant a timestamp (compared exactly).
inline constexpr char kStatusGranted[] = "granted";
inline constexpr char kStatusGrantedWithModifications[] = "grantedWithModifications";

// The local name of `node` when it is in the protocol namespace, else null. The text
// belongs to the node.
const XMLCh* getTSLocalName(const xercesc::DOMNode* node);

// The first node of the subtree under `node`, `node` itself first, in pre-order (depth
// first, first child first) that is in the protocol namespace and has the local name
// `localName`; null when there is none or `node` is null.
xercesc::DOMNode* findTSNode(xercesc::DOMNode* node, const XMLCh* localName);
xercesc::DOMNode* findTSNode(xercesc::DOMNode* node, const std::string& localName);

// The first element below `root` (not `root` itself) in document order with namespace
// `ns` and local name `localName`, as the DOM's search by namespace and local name
// finds it; null when there is none or `root` is null.
xercesc::DOMElement* findDescendant(const xercesc::DOMNode* root, const XMLCh* ns,
                                    const XMLCh* localName);

// The text of the first child of `element` when that child is a text or CDATA node, else
// "" (also for a null element).
std::string firstText(const xercesc::DOMNode* element);

// The attribute `name` without namespace of `element`; "" when absent or `element` is null.
std::string attributeText(const xercesc::DOMElement* element, const XMLCh* name);

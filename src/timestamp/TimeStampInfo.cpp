/*
 * Reads the timestamp information element field by field, finding each part through findTS and
 * throwing XMLTimeStampException at the first missing or malformed required part. Serial number
 * and nonce are checked for digits but kept as text. DateTime::toDate converts the creation time
 * to UTC. Digest and accuracy are built by their own classes and owned through unique_ptr.
 */
#include "timestamp/TimeStampInfo.h"

#include <xercesc/dom/DOMElement.hpp>

#include "timestamp/DateTime.h"
#include "timestamp/TimeStampProtocol.h"
#include "timestamp/XMLTimeStampException.h"

using xercesc::DOMElement;

namespace {

// Accepts exactly the texts the big-integer conversion (stringToBigInteger) reads: an
// optional sign, then decimal digits. Checked here because only the text is kept, and
// converting a hostile number of millions of digits would take quadratic time.
bool isDecimalInteger(const std::string& text) {
    std::string::size_type at = 0;
    // A lone sign passes, and so does empty text, which is how an absent serial number or nonce is
    // accepted.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) at = 1;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
    }
    return true;
}

DOMElement* findTS(const DOMElement* element, const XMLCh* localName) {
    return findDescendant(element, kTSProtocolNamespace, localName);
}

// Lowercases only the ASCII letters of text, so word must already be lowercase. The two are equal
// only when both end together, so "trueish" is rejected.
bool equalsIgnoringCase(const std::string& text, const char* word) {
    std::string::size_type at = 0;
    for (; at < text.size() && word[at] != '\0'; ++at) {
        const char c = text[at];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != word[at]) return false;
    }
    return at == text.size() && word[at] == '\0';
}

}  // namespace

TimeStampInfo::TimeStampInfo(DOMElement* element)
    : creationTime_(boost::posix_time::not_a_date_time) {
    const DOMElement* policy = findTS(element, u"Policy");
    if (policy == nullptr) throw XMLTimeStampException("Missing element 'policy'");
    policy_ = attributeText(policy, u"id");
    if (policy_.empty()) throw XMLTimeStampException("Element 'Policy' has no 'id' attribute");

    DOMElement* digest = findTS(element, u"Digest");
    if (digest == nullptr) throw XMLTimeStampException("Missing element 'Digest'");
    // Digest's own constructor does the remaining checks and may throw; its transforms pointer
    // refers into element's document.
    digest_ = std::make_unique<Digest>(digest);

    const std::string serial = firstText(findTS(element, u"SerialNumber"));
    if (!isDecimalInteger(serial))
        throw XMLTimeStampException("Cannot parse element 'SerialNumber' as integer");
    serialNumber_ = serial;

    const DOMElement* creation = findTS(element, u"CreationTime");
    if (creation == nullptr) throw XMLTimeStampException("Missing element 'CreationTime'");
    const std::string creationText = firstText(creation);
    if (creationText.empty()) throw XMLTimeStampException("Empty element 'CreationTime'");
    creationTime_ = DateTime::toDate(creationText);

    if (const DOMElement* accuracy = findTS(element, u"Accuracy"))
        accuracy_ = std::make_unique<Accuracy>(accuracy);

    const std::string ordering = firstText(findTS(element, u"Ordering"));
    // Accepts "true" in any case, or "1"; anything else, including absence, means false.
    ordering_ = equalsIgnoringCase(ordering, "true") || ordering == "1";

    const std::string nonce = firstText(findTS(element, u"Nonce"));
    if (!isDecimalInteger(nonce))
        throw XMLTimeStampException("Cannot parse element 'Nonce' as integer");
    nonce_ = nonce;
}

#include "timestamp/Accuracy.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <xercesc/dom/DOMElement.hpp>

#include "timestamp/TimeStampProtocol.h"

namespace {

// atoi's reading without its undefined behaviour on numbers that do not fit: strtoll
// saturates, and the result is held to 32 bits.
int32_t readNumber(const xercesc::DOMElement* element, const XMLCh* name) {
    const std::string text = attributeText(element, name);
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

}  // namespace

Accuracy::Accuracy(const xercesc::DOMElement* element)
    : seconds_(readNumber(element, u"seconds")),
      milliseconds_(readNumber(element, u"milliseconds")),
      microseconds_(readNumber(element, u"microseconds")) {}

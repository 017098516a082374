#pragma once

// The accuracy a timestamp authority states for a creation time: `ts:Accuracy`. Copyable;
// main thread; needs an initialised XML parser library to read an element.

#include <cstdint>
#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class Accuracy {
public:
    // Not given: seconds -1, the others 0.
    Accuracy() = default;
    Accuracy(int32_t seconds, int32_t milliseconds, int32_t microseconds)
        : seconds_(seconds), milliseconds_(milliseconds), microseconds_(microseconds) {}
    // Reads the attributes "seconds", "milliseconds" and "microseconds", each as atoi reads
    // a number (leading blanks, optional sign, digits up to the first other character) and
    // 0 when absent, empty or not a number. Numbers beyond the 32-bit range are held at its
    // limits. Null reads as an element without attributes. Never throws but
    // std::bad_alloc.
    explicit Accuracy(const xercesc::DOMElement* element);

    int32_t getSeconds() const { return seconds_; }
    int32_t getMilliseconds() const { return milliseconds_; }
    int32_t getMicroseconds() const { return microseconds_; }

private:
    int32_t seconds_ = -1;
    int32_t milliseconds_ = 0;
    int32_t microseconds_ = 0;
};

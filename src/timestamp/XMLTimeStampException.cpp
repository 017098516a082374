/*
 * Copies the message into a zero-filled buffer, whose last byte stays the terminator when the copy
 * fills kMaxLength characters.
 */
#include "timestamp/XMLTimeStampException.h"

#include <cstring>

XMLTimeStampException::XMLTimeStampException(const char* message) noexcept : message_() {
    if (message != nullptr) std::strncpy(message_, message, kMaxLength);
}

/*
 * Keeps the code beside the message held by std::runtime_error.
 */
#include "crypto/Exception.h"

namespace Crypto {

Exception::Exception(const std::string& message, int code)
    : std::runtime_error(message), code_(code) {}

}  // namespace Crypto

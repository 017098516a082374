#pragma once

#include <stdexcept>
#include <string>

namespace Crypto {

// A failure of the certificate layer that callers must not ignore (an unusable public
// key). Every exception this layer raises has code 0.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, int code = 0);

    int Code() const { return code_; }

private:
    int code_;
};

}  // namespace Crypto

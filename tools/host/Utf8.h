#pragma once

#include <cstddef>
#include <string>

// Duktape keeps a character outside the Basic Multilingual Plane as a surrogate pair whose
// halves are encoded one by one (CESU-8); the plug-in and files speak UTF-8.
namespace host {

// Duktape's form to UTF-8: each surrogate pair becomes one 4-byte sequence; a lone
// surrogate, which UTF-8 cannot carry, becomes U+FFFD. Other bytes pass unchanged.
std::string ToUtf8(const char* bytes, std::size_t length);

// UTF-8 to Duktape's form: each 4-byte sequence becomes a surrogate pair. Other bytes pass
// unchanged.
std::string FromUtf8(const char* bytes, std::size_t length);

}  // namespace host

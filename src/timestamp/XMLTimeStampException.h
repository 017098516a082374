#pragma once

#include <cstddef>

// A malformed timestamp protocol message, with a short text saying what is wrong. A class of
// its own with no base class: callers catch it together with every other exception. Its
// message is cut to kMaxLength characters. Copyable; any thread.
class XMLTimeStampException {
public:
    static constexpr std::size_t kMaxLength = 98;

    // Copies at most kMaxLength characters of `message`; null gives "".
    explicit XMLTimeStampException(const char* message) noexcept;

    // The message; valid as long as this object.
    const char* toString() const noexcept { return message_; }

private:
    char message_[kMaxLength + 1];
};

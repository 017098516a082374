#pragma once

#include <string>

// Conversions between the system's UTF-8 text and the platform's string objects. On
// Linux the platform's strings are UTF-8 already, so these pass the text through; they
// stay so that callers keep one boundary where a platform with its own string type
// converts.
class MacUtils {
public:
    using PlatformString = std::string;

    static std::string NSStringToString(const PlatformString& text);
    static PlatformString StringToNSString(const std::string& text);
    // A null reference gives the empty text.
    static std::string CFStringToString(const char* text);

    // The text of message `number` in the current language (see MsgLoaderBase).
    static PlatformString LoadString(int number);
    static PlatformString IdToCFString(int number);
};

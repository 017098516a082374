#pragma once

// Helpers of the timestamp message tests: fixtures written with "{ts}" and "{ds}" for the
// protocol and XML-DSig namespaces, and the outcome of a reader as one text.

#include <string>

#include "timestamp/XMLTimeStampException.h"

namespace tstest {

constexpr char kTS[] = "http://www.entrust.com/schemas/timestamp-protocol-20020207";
constexpr char kDS[] = "http://www.w3.org/2000/09/xmldsig#";
constexpr char kSha1Uri[] = "http://www.w3.org/2000/09/xmldsig#sha1";

// `text` with every `from` replaced by `to`.
inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::string::size_type at = 0; (at = text.find(from, at)) != std::string::npos;
         at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// `xml` with the namespace placeholders filled in.
inline std::string Fixture(const std::string& xml) {
    return ReplaceAll(ReplaceAll(xml, "{ts}", kTS), "{ds}", kDS);
}

// What `read` ends with: "ok", "XMLTimeStampException: <text>" or "const char*: <text>".
template <class Read>
std::string Outcome(Read&& read) {
    try {
        read();
        return "ok";
    } catch (const XMLTimeStampException& e) {
        return std::string("XMLTimeStampException: ") + e.toString();
    } catch (const char* text) {
        return std::string("const char*: ") + text;
    }
}

inline std::string Thrown(const std::string& message) {
    return "XMLTimeStampException: " + message;
}

}  // namespace tstest

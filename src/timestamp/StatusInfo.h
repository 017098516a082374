#pragma once

// The status of a timestamp response: `ts:StatusInfo`. Copyable; main thread; needs an
// initialised XML parser library.

#include <string>
#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class StatusInfo {
public:
    // Reads the "status" and optional "failureInfo" attributes and the first text of the
    // first `ts:StatusText` at any depth (null reads as an empty element). Without a
    // non-empty status it throws the bare C string
    // "Element 'StatusInfo' has no 'status' attribute" (a `const char*`, not an
    // XMLTimeStampException): callers catch every exception of the messages alike.
    explicit StatusInfo(const xercesc::DOMElement* element);

    const std::string& getStatus() const { return status_; }
    // "" when absent.
    const std::string& getStatusText() const { return statusText_; }
    // "" when absent.
    const std::string& getFailureInfo() const { return failureInfo_; }

    // Whether the status is "granted" or "grantedWithModifications" (exact text).
    bool isGranted() const;

private:
    std::string status_;
    std::string statusText_;
    std::string failureInfo_;
};

#pragma once

// A timestamp authority's answer: `ts:TimeStampResponse`. Responses are only read. Movable,
// not copyable; main thread; needs an initialised XML parser library.

#include <memory>
#include <xercesc/util/XercesDefs.hpp>

#include "timestamp/StatusInfo.h"
#include "timestamp/TimeStampInfo.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class TimeStampResponse {
public:
    // Reads the element (null fails like an element of another namespace): it must be
    // `ts:TimeStampResponse`; `ts:StatusInfo` (any depth) is read; for a granting status
    // also `ds:Signature` and `ts:TimeStampInfo` (each at any depth). Throws
    // XMLTimeStampException naming the first fault, or the status reader's C string. The
    // signature and the digest's transforms stay references into the element's document,
    // which the caller keeps alive while using them.
    explicit TimeStampResponse(xercesc::DOMElement* element);

    TimeStampResponse(const TimeStampResponse&) = delete;
    TimeStampResponse& operator=(const TimeStampResponse&) = delete;
    TimeStampResponse(TimeStampResponse&&) = default;
    TimeStampResponse& operator=(TimeStampResponse&&) = default;

    const StatusInfo& getStatusInfo() const { return *statusInfo_; }
    // Owned by this object; null when the status grants nothing.
    const TimeStampInfo* getTimeStampInfo() const { return timeStampInfo_.get(); }
    // The authority's `ds:Signature` element; not owned; null when the status grants
    // nothing.
    xercesc::DOMElement* getSignature() const { return signature_; }

private:
    std::unique_ptr<StatusInfo> statusInfo_;
    std::unique_ptr<TimeStampInfo> timeStampInfo_;
    xercesc::DOMElement* signature_ = nullptr;
};

#pragma once

// What a timestamp states: `ts:TimeStampInfo`, which a well-formed token carries inside the
// authority's signature. Movable, not copyable; main thread; needs an initialised XML
// parser library.

#include <boost/date_time/posix_time/ptime.hpp>
#include <memory>
#include <string>
#include <xercesc/util/XercesDefs.hpp>

#include "timestamp/Accuracy.h"
#include "timestamp/Digest.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class TimeStampInfo {
public:
    // Reads the element (null reads as an empty element): `ts:Policy` with "id",
    // `ts:Digest`, optional `ts:SerialNumber`, `ts:CreationTime`, optional `ts:Accuracy`,
    // optional `ts:Ordering` and optional `ts:Nonce`, each the first at any depth below
    // it. Serial number and nonce must be decimal integers of any size with an optional
    // sign and are kept as received. Throws XMLTimeStampException naming the first fault.
    // A creation time that is not a dateTime is no fault: it reads as not_a_date_time.
    // The digest's transforms stay a reference into the element's document.
    explicit TimeStampInfo(xercesc::DOMElement* element);

    TimeStampInfo(const TimeStampInfo&) = delete;
    TimeStampInfo& operator=(const TimeStampInfo&) = delete;
    TimeStampInfo(TimeStampInfo&&) = default;
    TimeStampInfo& operator=(TimeStampInfo&&) = default;

    const std::string& getPolicy() const { return policy_; }
    const Digest& getDigest() const { return *digest_; }
    // "" when absent.
    const std::string& getSerialNumber() const { return serialNumber_; }
    // UTC; not_a_date_time when the text was not a dateTime.
    const boost::posix_time::ptime& getCreationTime() const { return creationTime_; }
    // Owned by this object; null when absent.
    const Accuracy* getAccuracy() const { return accuracy_.get(); }
    bool getOrdering() const { return ordering_; }
    // "" when absent.
    const std::string& getNonce() const { return nonce_; }

private:
    std::string policy_;
    std::unique_ptr<Digest> digest_;
    std::string serialNumber_;
    boost::posix_time::ptime creationTime_;
    std::unique_ptr<Accuracy> accuracy_;
    bool ordering_ = false;
    std::string nonce_;
};

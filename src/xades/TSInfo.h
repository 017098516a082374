#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace Crypto {
class CertificateMac;
}

namespace XAdES {

// Statuses of a TSInfo besides the XAdES::Exception codes.
constexpr int kStatusDigestMismatch = 28;
constexpr int kStatusUnreadableInfo = 31;

// One checked signature timestamp: what its token states and whether it holds. Copyable;
// the TSA certificate is shared between copies. One thread.
struct TSInfo {
    std::string signatureId;
    std::string policy;
    std::string digest;        // the token's ds:DigestValue text as written
    std::string creationTime;  // DateTime::toString form, "" when unreadable
    std::string serialNumber;
    std::string nonce;
    bool digestMatches = false;
    // 0 holds; 25 token signature invalid or unchecked; 28 digest differs from the
    // signature value's; 31 TimeStampInfo unreadable; else the XAdES::Exception code.
    int status = 0;
    // The certificate the token's KeyInfo names; null when none was found. Not validated.
    std::shared_ptr<Crypto::CertificateMac> tsaCertificate;

    // Copies policy, digest text, creation time, serial number and nonce from a
    // ts:TimeStampInfo element (borrowed; null does nothing). Throws XMLTimeStampException
    // on a malformed element, leaving the fields unchanged.
    void FillFromTSElement(xercesc::DOMElement* element);
};

// The checked timestamps in insertion order, with a read cursor.
class TSInfoList {
public:
    void Add(const TSInfo& info) { entries_.push_back(info); }
    std::size_t Count() const { return entries_.size(); }
    // The next entry (owned by the list, valid until the next Add), or null after the last.
    const TSInfo* Get() { return cursor_ < entries_.size() ? &entries_[cursor_++] : nullptr; }
    // Starts reading from the first entry again.
    void Rewind() { cursor_ = 0; }

private:
    std::vector<TSInfo> entries_;
    std::size_t cursor_ = 0;
};

}  // namespace XAdES

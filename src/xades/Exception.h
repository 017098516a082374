#pragma once

#include <string>
#include <utility>

namespace XAdES {

// A XAdES structure that cannot be read, with the numbered code the verification reports.
// Raised by the reader classes of this folder; caught by the operation that uses them.
class Exception {
public:
    enum Code : int {
        kInvalidStructure = 3,  // QualifyingProperties Target, several, token not a Signature
        kNoUnsignedProperties = 4,
        kSeveralUnsignedProperties = 5,
        kNoUnsignedSignatureProperties = 6,  // missing, or not the first element
        kSeveralUnsignedSignatureProperties = 7,
        kNoSignatureValue = 8,
        kSeveralSignatureValues = 9,
        kNoHashDataInfo = 10,  // missing, or not the first element
        kSeveralHashDataInfo = 11,
        kNoXMLTimeStamp = 12,  // not the element right after HashDataInfo
        kSeveralXMLTimeStamps = 13,
        kNoSignatureTimeStamp = 15,  // not the first element of UnsignedSignatureProperties
        kNotXAdES = 23,              // the signature has no qualifying properties
        kTokenNotVerified = 25,
        kNoTimeStampInfo = 26,
        kTokenObjectNotReferenced = 27,
        kBadDigestLength = 30,
        kInternal = 100,  // misuse: a missing document, element or signature value
    };

    explicit Exception(int code, std::string message = std::string())
        : code_(code), message_(std::move(message)) {}

    int Code() const { return code_; }
    // Often empty.
    const std::string& Message() const { return message_; }

private:
    int code_;
    std::string message_;
};

// The message of code kInvalidStructure for qualifying properties.
constexpr char kInvalidStructureMessage[] = "Invalid XAdES structure present.";

}  // namespace XAdES

#pragma once

// The digest a timestamp covers: the `ts:Digest` element of requests and of timestamp
// information. Copyable; main thread; needs an initialised XML parser library.

#include <cstddef>
#include <string>
#include <vector>
#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

class Digest {
public:
    static constexpr std::size_t kLength = 20;

    // `digestAlg` over the kLength bytes `digest`, without transforms. Throws
    // XMLTimeStampException when `digest` is not kLength bytes.
    Digest(const std::string& digestAlg, const std::vector<unsigned char>& digest);

    // Reads a `ts:Digest` element (null reads as an empty element): `ds:DigestMethod` with
    // its "Algorithm", `ds:DigestValue` and an optional `ds:Transforms`, each the first at
    // any depth. Throws XMLTimeStampException naming the first fault. The transforms stay
    // a reference into the element's document, which the caller keeps alive.
    explicit Digest(xercesc::DOMElement* element);

    const std::string& getDigestAlg() const { return digestAlg_; }
    // Always kLength bytes.
    const std::vector<unsigned char>& getDigest() const { return digest_; }
    // The Base64 text as written or read (28 characters without line break when written).
    const std::string& getDigest64() const { return digest64_; }
    // Not owned; null when absent.
    xercesc::DOMElement* getTransforms() const { return transforms_; }

    void setDigestAlg(const std::string& digestAlg) { digestAlg_ = digestAlg; }
    // Sets the kLength bytes and their Base64 text. Throws XMLTimeStampException for any
    // other length, leaving the digest as it was.
    void setDigest(const std::vector<unsigned char>& digest);
    // Keeps `digest64` as it is and decodes it, skipping characters outside the Base64
    // alphabet; a text that does not give kLength bytes makes the digest kLength zero
    // bytes. Throws XMLTimeStampException when decoding fails, leaving the digest as it was.
    void setDigest64(const std::string& digest64);
    // `transforms` is not owned; null removes it.
    void setTransforms(xercesc::DOMElement* transforms) { transforms_ = transforms; }

    // A new `ts:Digest` element of `doc` (not inserted): a deep copy of the transforms when
    // set, `ds:DigestMethod` with "Algorithm", `ds:DigestValue` with the Base64 text.
    // Raises the DOM library's exceptions only.
    xercesc::DOMElement* toElement(xercesc::DOMDocument* doc) const;

private:
    std::string digestAlg_;
    std::string digest64_;
    std::vector<unsigned char> digest_;
    xercesc::DOMElement* transforms_ = nullptr;
};

#include "timestamp/TimeStampRequest.h"

#include <openssl/rand.h>

#include <cstdint>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "timestamp/TimeStampProtocol.h"
#include "timestamp/XMLTimeStampException.h"
#include "xmlsec/XmlText.h"

using xercesc::DOMDocument;
using xercesc::DOMElement;

TimeStampRequest::TimeStampRequest(const std::vector<unsigned char>& digest)
    : digest_(kXmlDsigSha1, digest) {}

std::string TimeStampRequest::setNonce() {
    // The nonce is what ties a response to this request; the C library's generator is
    // seeded with the time or not at all, so an attacker could predict it and replay an
    // old response.
    uint32_t values[2];
    if (RAND_bytes(reinterpret_cast<unsigned char*>(values), sizeof values) != 1)
        throw XMLTimeStampException("Cannot generate a nonce");
    nonce_ = std::to_string(values[0] & 0x7fffffffu) + std::to_string(values[1] & 0x7fffffffu);
    return nonce_;
}

DOMElement* TimeStampRequest::toElement(DOMDocument* doc) const {
    DOMElement* request = doc->createElementNS(kTSProtocolNamespace, u"ts:TimeStampRequest");
    request->setAttributeNS(xercesc::XMLUni::fgXMLNSURIName, u"xmlns:ts", kTSProtocolNamespace);
    if (!policy_.empty()) {
        DOMElement* policy = doc->createElementNS(kTSProtocolNamespace, u"ts:Policy");
        policy->setAttributeNS(nullptr, u"id", Utf8ToXml(policy_).c_str());
        request->appendChild(policy);
    }
    request->appendChild(digest_.toElement(doc));
    if (!nonce_.empty()) {
        DOMElement* nonce = doc->createElementNS(kTSProtocolNamespace, u"ts:Nonce");
        nonce->appendChild(doc->createTextNode(Utf8ToXml(nonce_).c_str()));
        request->appendChild(nonce);
    }
    return request;
}

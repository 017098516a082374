/*
 * Checks a timestamp response element and keeps its status, and for a granting status also its
 * timestamp info and the authority's signature element.
 */
#include "timestamp/TimeStampResponse.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/util/XMLString.hpp>

#include "timestamp/TimeStampProtocol.h"
#include "timestamp/XMLTimeStampException.h"

using xercesc::DOMElement;
using xercesc::XMLString;

TimeStampResponse::TimeStampResponse(DOMElement* element) {
    if (element == nullptr || !XMLString::equals(element->getNamespaceURI(), kTSProtocolNamespace))
        throw XMLTimeStampException("Namespace wrong");
    if (!XMLString::equals(element->getLocalName(), u"TimeStampResponse"))
        throw XMLTimeStampException("Expecting element 'TimeStampResponse' missing");

    const DOMElement* status = findDescendant(element, kTSProtocolNamespace, u"StatusInfo");
    if (status == nullptr) throw XMLTimeStampException("Missing element 'StatusInfo'");
    statusInfo_ = std::make_unique<StatusInfo>(status);
    // A status that grants nothing ends the reading here, leaving the timestamp info and signature
    // null as the getters promise.
    if (!statusInfo_->isGranted()) return;

    // Signature is looked for before TimeStampInfo, so a response missing both reports the
    // signature.
    DOMElement* signature = findDescendant(element, kXmlDsigNamespace, u"Signature");
    if (signature == nullptr) throw XMLTimeStampException("Missing element 'Signature'");

    DOMElement* info = findDescendant(element, kTSProtocolNamespace, u"TimeStampInfo");
    if (info == nullptr) throw XMLTimeStampException("Missing element 'TimeStampInfo'");
    timeStampInfo_ = std::make_unique<TimeStampInfo>(info);
    signature_ = signature;
}

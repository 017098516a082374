/*
 * Reads a response status element into three strings, of which only the status attribute is
 * required; isGranted compares that status with the two granting constants.
 */
#include "timestamp/StatusInfo.h"

#include <xercesc/dom/DOMElement.hpp>

#include "timestamp/TimeStampProtocol.h"

StatusInfo::StatusInfo(const xercesc::DOMElement* element) {
    status_ = attributeText(element, u"status");
    if (status_.empty()) throw "Element 'StatusInfo' has no 'status' attribute";
    statusText_ = firstText(findDescendant(element, kTSProtocolNamespace, u"StatusText"));
    failureInfo_ = attributeText(element, u"failureInfo");
}

bool StatusInfo::isGranted() const {
    return status_ == kStatusGranted || status_ == kStatusGrantedWithModifications;
}

/*
 * Copies the fields of a ts:TimeStampInfo element into the entry, with the creation time turned
 * into text.
 */
#include "xades/TSInfo.h"

#include "timestamp/DateTime.h"
#include "timestamp/TimeStampInfo.h"

namespace XAdES {

void TSInfo::FillFromTSElement(xercesc::DOMElement* element) {
    if (element == nullptr) return;
    // The TimeStampInfo object is built before any field is assigned.
    const TimeStampInfo info(element);
    policy = info.getPolicy();
    digest = info.getDigest().getDigest64();
    creationTime = DateTime::toString(info.getCreationTime());
    serialNumber = info.getSerialNumber();
    nonce = info.getNonce();
}

}  // namespace XAdES

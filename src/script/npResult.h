#pragma once

#include <cstdint>
#include <string>

#include "engine/QvexRecords.h"
#include "script/PropBase.h"

// The outcome of an operation as page script sees it: the properties xml, errorMessage,
// error and referenceURIs (writable, changing only this object), the read-only infoCount
// and xmlBase64, and the methods getCertInfo(index) and getTSInfo(index) for the entries.
// referenceURIs is a JSON array with one item per entry: the array of the URIs the
// references of that entry's signature point to (verify), or an empty array. Main thread
// only.
class npResult : public PropBase {
public:
    explicit npResult(NPP npp);
    ~npResult() override;

    // Takes a copy of `data` (null is ignored). xml holds the xmlLength bytes of cXML, NUL
    // bytes included; when xmlLength is not positive, cXML up to its first NUL. A null cXML
    // leaves xml as it was. infoCount is kept within the five entries.
    void LoadFromData(const _QUORVEX_RESULT* data);

private:
    // The exact bytes of xml as one line of Base64: binary output (a decrypted file) that a
    // script string cannot carry unchanged.
    bool GetXmlBase64(NPVariant* result);
    // (index): a new npTSInfo holding timestamp entry `index`, or null for an entry not in
    // use.
    bool getTSInfo(const NPVariant* args, uint32_t count, NPVariant* result);

    std::string xml_;
    std::string errorMessage_;
    std::string referenceURIs_ = "[]";
    int error_ = 0;
    _QUORVEX_TS_INFO tsTable_[kQvexResultEntries] = {};
};

// The allocate function of snpResult_NPClass; null when the object cannot be made.
NPObject* AllocatenpResultObject(NPP npp, NPClass* aClass);

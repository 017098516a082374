#pragma once

#include <string>

#include "engine/QvexRecords.h"
#include "script/PropBase.h"

// The parameter object of sign, verify, encrypt and decrypt (createPropObject): the text
// properties cFileNames, xmlNodePaths, references, cURIId, cSigId, hmacPassword, CAs,
// IdAttributeName ("Id" at first) and signatureType, with outputType, lang, infoCount,
// setCertInfo and getCertInfo of PropBase. Main thread only.
class npProp : public PropBase {
public:
    explicit npProp(NPP npp);
    // Overwrites the HMAC password before its memory is released.
    ~npProp() override;

    // Whether a text property holds a NUL byte, which would end the record's text early:
    // the engine would act on a shorter text (another file, a shorter HMAC key).
    bool HasTextWithNul() const;

    // Fills `record` (null is ignored): the texts point into this object and stay valid
    // while it lives unchanged; lang is cut to 16 bits; both certificate entries are copied,
    // certsInfo.count is infoCount and certsInfo.status 0.
    void OutputToData(_QUORVEX_PROP* record) const;
    std::string GetIdAttributeName() const { return idAttributeName_; }

private:
    std::string fileNames_;
    std::string xmlNodePaths_;
    std::string references_;
    std::string uriId_;
    std::string sigId_;
    std::string hmacPassword_;  // a secret: never logged
    std::string cas_;
    std::string idAttributeName_ = "Id";
    std::string signatureType_;
};

// The allocate function of snpProp_NPClass; null when the object cannot be made.
NPObject* AllocatenpPropObject(NPP npp, NPClass* aClass);

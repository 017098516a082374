#pragma once

#include <string>

#include "engine/QvexRecords.h"
#include "script/PropBase.h"

// The parameter object of timestamp and verifyTimestamp (createTSPropObject): the text
// properties cFileToTimestamp, cTSPFile, cTSAServer and cSigId, with the members of
// PropBase (its certificate table is not part of the timestamp record). Main thread only.
class npTSProp : public PropBase {
public:
    explicit npTSProp(NPP npp);
    ~npTSProp() override;

    // Whether a text property holds a NUL byte, which would end the record's text early:
    // the engine would act on a shorter text (another file, a shorter HMAC key).
    bool HasTextWithNul() const;

    // Fills `record` (null is ignored): the texts point into this object and stay valid
    // while it lives unchanged; lang is cut to 16 bits.
    void OutputToData(_QUORVEX_TS_PROP* record) const;

private:
    std::string fileToTimestamp_;
    std::string tspFile_;
    std::string tsaServer_;
    std::string sigId_;
};

// The allocate function of snpTSProp_NPClass; null when the object cannot be made.
NPObject* AllocatenpTSPropObject(NPP npp, NPClass* aClass);

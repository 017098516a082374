/*
 * Backs the timestamp parameter object: four text properties bound to members, a NUL check over
 * them, and OutputToData, which lends their buffers with PropBase's outputType and lang to a
 * timestamp record.
 */
#include "script/npTSProp.h"

#include <new>

#include "support/Logger.h"

npTSProp::npTSProp(NPP npp) : PropBase(npp, false) {
    QLOG("npTSProp", "*** Constructor, object %p", static_cast<void*>(this));
    Properties().AddString("cFileToTimestamp", &fileToTimestamp_);
    Properties().AddString("cTSPFile", &tspFile_);
    Properties().AddString("cTSAServer", &tsaServer_);
    Properties().AddString("cSigId", &sigId_);
}

npTSProp::~npTSProp() { QLOG("~npTSProp", "*** Destructor, object %p", static_cast<void*>(this)); }

bool npTSProp::HasTextWithNul() const {
    // All four texts go into the record, so all four are checked.
    for (const std::string* text : {&fileToTimestamp_, &tspFile_, &tsaServer_, &sigId_})
        if (text->find('\0') != std::string::npos) return true;
    return false;
}

// No certificate entries are copied here, unlike npProp's record.
void npTSProp::OutputToData(_QUORVEX_TS_PROP* record) const {
    if (!record) return;
    record->cFileToTimestamp = fileToTimestamp_.c_str();
    record->cTSPFile = tspFile_.c_str();
    record->cTSAServer = tsaServer_.c_str();
    record->outputType = outputType_;
    record->lang = static_cast<int16_t>(lang_);
    record->cSigId = sigId_.c_str();
}

NPObject* AllocatenpTSPropObject(NPP npp, NPClass*) {
    try {
        return new npTSProp(npp);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

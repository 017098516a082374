#pragma once

#include <string>

#include "engine/QvexRecords.h"
#include "plugin/Base.h"

// One timestamp of a result as page script sees it: the string properties policy, digest
// (Base64), digestAlg, creationTime, serialNumber and nonce. Main thread only.
class npTSInfo : public Base {
public:
    explicit npTSInfo(NPP npp);
    ~npTSInfo() override;

    // Takes the values of `entry` (null is ignored); digest is the Base64 text of the 20
    // digest bytes, also when they are all zero.
    void LoadFromData(const _QUORVEX_TS_INFO* entry);

private:
    std::string policy_;
    std::string digest_;
    std::string digestAlg_;
    std::string creationTime_;
    std::string serialNumber_;
    std::string nonce_;
};

// The allocate function of snpTSInfo_NPClass; null when the object cannot be made.
NPObject* AllocatenpTSInfoObject(NPP npp, NPClass* aClass);

/*
 * Fills a timestamp view object: the constructor binds six string properties to members, and
 * LoadFromData copies one engine timestamp entry into them, each fixed field through FieldToString
 * and the digest as Base64.
 */
#include "script/npTSInfo.h"

#include <new>

#include "crypto/Certificate.h"
#include "engine/QvexCertInfo.h"
#include "support/Logger.h"

npTSInfo::npTSInfo(NPP npp) : Base(npp) {
    QLOG("npTSInfo", "*** Constructor, object %p", static_cast<void*>(this));
    Properties().AddString("policy", &policy_);
    Properties().AddString("digest", &digest_);
    Properties().AddString("digestAlg", &digestAlg_);
    Properties().AddString("creationTime", &creationTime_);
    Properties().AddString("serialNumber", &serialNumber_);
    Properties().AddString("nonce", &nonce_);
}

npTSInfo::~npTSInfo() { QLOG("~npTSInfo", "*** Destructor, object %p", static_cast<void*>(this)); }

void npTSInfo::LoadFromData(const _QUORVEX_TS_INFO* entry) {
    if (!entry) return;
    policy_ = QvexCertInfo::FieldToString(entry->policy);
    digestAlg_ = QvexCertInfo::FieldToString(entry->digestAlg);
    creationTime_ = QvexCertInfo::FieldToString(entry->creationTime);
    serialNumber_ = QvexCertInfo::FieldToString(entry->serialNumber);
    nonce_ = QvexCertInfo::FieldToString(entry->nonce);
    // The whole digest array is encoded, not a length-limited part, so an unused entry still
    // yields the Base64 of its zero bytes.
    Crypto::Certificate::ByteBufferToBase64(
        Crypto::ByteBuffer(entry->digest, entry->digest + sizeof(entry->digest)), digest_);
}

NPObject* AllocatenpTSInfoObject(NPP npp, NPClass*) {
    try {
        return new npTSInfo(npp);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

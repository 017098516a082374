/*
 * Owns every certificate passed to Add in a vector of unique_ptr and hands callers raw pointers
 * that stay valid until destruction.
 */
#include "engine/MyCertificateManager.h"

#include "crypto/mac/CertificateMac.h"
#include "support/Logger.h"

MyCertificateManager::~MyCertificateManager() {
    QLOG("~MyCertificateManager", "*** Destructor, object %p", static_cast<void*>(this));
    certificates_.clear();
    QLOG("~MyCertificateManager", "MyCertificateManager cleared up");
}

Crypto::CertificateMac* MyCertificateManager::Add(
    std::unique_ptr<Crypto::CertificateMac> certificate) {
    if (!certificate) return nullptr;
    certificates_.push_back(std::move(certificate));
    // Vector growth moves the unique_ptrs, not the certificates, so pointers returned earlier stay
    // valid.
    return certificates_.back().get();
}

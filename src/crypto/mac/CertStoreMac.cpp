/*
 * Enumerates the key store's certificates of one kind. Open fetches the DER list into items_ and
 * rewinds, and Begin reopens with the last type before stepping. Next wraps each remaining DER in
 * a CertificateMac and keeps ownership in handedOut_. Personal items become identities and are
 * skipped when their private key is gone. Failures are logged with the key store's status text.
 */
#include "crypto/mac/CertStoreMac.h"

#include <utility>

#include "crypto/mac/CertificateMac.h"
#include "support/Logger.h"

namespace Crypto {

namespace {

// Numbers of the steps "Line #%d" names.
enum Step { kStepList = 1, kStepNextItem = 2 };

}  // namespace

CertStoreMac::CertStoreMac() : CertStoreMac(nullptr) {}

// A null store is replaced by a new one from CreateKeyStore, so keyStore_ is never null.
CertStoreMac::CertStoreMac(std::shared_ptr<::Platform::KeyStore> keyStore)
    : keyStore_(keyStore ? std::move(keyStore)
                         : std::shared_ptr<::Platform::KeyStore>(::Platform::CreateKeyStore())) {}

CertStoreMac::~CertStoreMac() = default;

void CertStoreMac::LogFailure(const char* function, int step,
                              ::Platform::KeyStoreStatus status) const {
    QLOG(function, "Line #%d: %s", step, keyStore_->StatusText(status).c_str());
}

bool CertStoreMac::Open(Type type) {
    type_ = type;
    items_.clear();
    next_ = 0;
    ::Platform::StoreKind kind;
    switch (type) {
        case Personal:
            kind = ::Platform::StoreKind::Personal;
            break;
        case Root:
            kind = ::Platform::StoreKind::Root;
            break;
        case Other:
            kind = ::Platform::StoreKind::Other;
            break;
        default:
            // A type outside the three kinds opens successfully with an empty list, so Next
            // returns null at once.
            return true;
    }
    const ::Platform::KeyStoreStatus status = keyStore_->ListCertificates(kind, items_);
    if (status != ::Platform::kStatusSuccess) {
        // A failed listing leaves no partial snapshot behind.
        items_.clear();
        LogFailure("Open", kStepList, status);
        return false;
    }
    return true;
}

Certificate* CertStoreMac::Begin() {
    if (!Open(type_)) return nullptr;
    return Next();
}

Certificate* CertStoreMac::Next() {
    while (next_ < items_.size()) {
        const ::Platform::Bytes& der = items_[next_++];
        std::unique_ptr<CertificateMac> certificate;
        if (type_ == Personal) {
            // The identity is checked on construction; a key gone since Open skips the item.
            certificate.reset(new CertificateMac(KeyStoreIdentityRef{keyStore_, der}));
            if (!certificate->HasPrivateKey()) continue;
        } else {
            certificate.reset(new CertificateMac(KeyStoreCertificateRef{keyStore_, der}));
        }
        // Ownership stays with the store, so the returned pointer stays valid until the store is
        // destroyed, not just until the next call.
        handedOut_.push_back(std::move(certificate));
        return handedOut_.back().get();
    }
    // The normal end of the list is also logged, with the item-not-found text.
    LogFailure("Next", kStepNextItem, ::Platform::kStatusItemNotFound);
    return nullptr;
}

}  // namespace Crypto

#pragma once

#include <memory>
#include <vector>

namespace Crypto {
class CertificateMac;
}

// Keeps certificates alive for the duration of one decryption: the keys made over them
// borrow them. One operation, one thread.
class MyCertificateManager {
public:
    MyCertificateManager() = default;
    // Logs "*** Destructor, object %p" (function "~MyCertificateManager"), deletes every
    // certificate kept and logs "MyCertificateManager cleared up".
    ~MyCertificateManager();
    MyCertificateManager(const MyCertificateManager&) = delete;
    MyCertificateManager& operator=(const MyCertificateManager&) = delete;

    // Keeps `certificate` until the manager is destroyed and returns it (borrowed from then
    // on); null is not kept and gives null.
    Crypto::CertificateMac* Add(std::unique_ptr<Crypto::CertificateMac> certificate);

private:
    std::vector<std::unique_ptr<Crypto::CertificateMac>> certificates_;
};

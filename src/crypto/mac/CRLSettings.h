#pragma once

#include <cstdint>
#include <string>

#include "platform/AccessPolicy.h"
#include "platform/Settings.h"

namespace Crypto {

// Deployment data of CRL downloads, read from the settings file (Platform::Settings):
//   crl-skipped-directory  the directory server address (a URL prefix) never contacted for
//                          certificates of the authority "ACNLB"; default ldap://x500.bsi.si
//   crl-timeout            seconds one location may take, connection included; read by the
//                          access policy (default 60, $QUORVEX_NET_TIMEOUT overrides it).
// A plain value; read on the calling thread and handed to the worker.
struct CRLSettings {
    // The issuer display name whose directory server is skipped.
    std::string skippedIssuer = "ACNLB";
    std::string skippedDirectory = "ldap://x500.bsi.si";
    int64_t timeoutSeconds = ::Platform::AccessPolicy::kDefaultCrlTimeout;

    static CRLSettings From(const ::Platform::Settings& settings);
    // From the settings file of the key store folder.
    static CRLSettings Load();
};

}  // namespace Crypto

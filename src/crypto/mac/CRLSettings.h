#pragma once

#include <cstdint>
#include <string>

#include "platform/Settings.h"

namespace Crypto {

// Deployment data of CRL downloads, read from the settings file (Platform::Settings):
//   crl-skipped-directory  the directory server address (a URL prefix) never contacted for
//                          certificates of the authority "ACNLB"; default ldap://x500.bsi.si
//   crl-timeout            seconds one location may take, connection included; default 60,
//                          1 .. 3600. $QUORVEX_NET_TIMEOUT (seconds) overrides it.
// A plain value; read on the calling thread and handed to the worker.
struct CRLSettings {
    static constexpr int64_t kDefaultTimeout = 60;
    static constexpr int64_t kMaxTimeout = 3600;

    // The issuer display name whose directory server is skipped.
    std::string skippedIssuer = "ACNLB";
    std::string skippedDirectory = "ldap://x500.bsi.si";
    int64_t timeoutSeconds = kDefaultTimeout;

    static CRLSettings From(const ::Platform::Settings& settings);
    // From the settings file of the key store folder.
    static CRLSettings Load();
};

}  // namespace Crypto

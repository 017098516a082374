#pragma once

#include <chrono>
#include <string>

#include "crypto/CRLDownloader.h"

typedef struct ldap LDAP;

namespace Crypto {

// CRLs from LDAP directories (RFC 4516 URLs) through the OpenLDAP client library.
class LDAPDownloader {
public:
    // Reads the certificateRevocationList attribute at `url`: base DN from the path, scope
    // "base", "one" or "sub" from the query (base when absent or unknown). The first entry
    // found that holds the attribute must hold exactly one value: DER, or PEM that is
    // decoded. On success the item's CRL is that DER and its LDAP URL `url`. Gives up after
    // `timeout`. Interruption points after connecting and between polls.
    static bool Download(const std::string& url, CRLStatusItem& item,
                         std::chrono::milliseconds timeout);
};

// Logs "MESSAGE,error [errno]" under the function name "ReportLDAPError".
void ReportLDAPError(LDAP* ldap, const char* message);

}  // namespace Crypto

#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/keystore/KeyStore.h"

namespace Crypto {

// Lookups in the key store's CRL cache by issuer name and time, and the time texts they use.
// Stateless; safe from any thread.
class CRLCache {
public:
    enum TimeFormat {
        UtcTime = 0,          // YYMMDDhhmmssZ
        GeneralizedTime = 1,  // YYYYMMDDhhmmssZ
        QueryTime = 2,        // YYYYMMDDhhmmss, as the cache is queried
    };

    // `now` (UTC) plus `seconds` in `format`; false for an unknown format or a time that
    // cannot be represented.
    static bool TimeAtNowPlus(long seconds, int format, std::string& out,
                              time_t now = time(nullptr));

    // A time text as the cache query wants it: 13-character UTCTime gets its century (19 for
    // YY 70-99, 20 for 00-49; 50-69 is refused), 15-character GeneralizedTime loses its 'Z',
    // 14 characters stay. False for any other length or a refused year.
    static bool NormaliseTime(const std::string& time, std::string& out);

    // The current CRL of the issuer named `issuerName` (DER) at `time` (any form NormaliseTime
    // takes; null means now). kStatusItemNotFound when there is none, kStatusInvalidInput for
    // a time that cannot be normalised.
    static ::Platform::KeyStoreStatus Lookup(const ::Platform::KeyStore& store,
                                             const std::vector<unsigned char>& issuerName,
                                             const char* time, std::vector<unsigned char>& crl);
};

}  // namespace Crypto

#pragma once

#include <openssl/asn1.h>

#include <ctime>

#include "crypto/Hash.h"
#include "platform/keystore/KeyStore.h"

namespace Crypto {

// Conversions of certificate and CRL fields that do not depend on the platform.
// Thread-safe; nothing here throws.
class CryptoUtils {
public:
    // A UTCTime or GeneralizedTime as seconds since 1970-01-01 00:00:00 UTC; 0 for null,
    // another ASN.1 type or a text that cannot be read. The pointer is borrowed.
    static time_t ASN1_TIME_to_time_t(const ASN1_TIME* time);

    // YYMMDDhhmm[ss]...: the year is 20YY below 50, else 19YY. Only the digits count: the
    // fields are taken as UTC and anything after the seconds (a 'Z', an offset) is
    // ignored. Day, hour, minute and second are not range-checked (out-of-range values
    // carry into the next field). 0 for null, fewer than 10 characters, a non-digit among
    // them, or a month outside 01-12. The type of `time` is not checked.
    static time_t ASN1_UTCTIME_to_time_t(const ASN1_TIME* time);

    // YYYYMMDDhhmm[ss]...: as above with a four-digit year; fractions of seconds are
    // ignored. 0 for null, fewer than 12 characters, a non-digit among them, or a month
    // outside 01-12.
    static time_t ASN1_GENERALIZEDTIME_to_time_t(const ASN1_TIME* time);

    // The key store's digest for a hash type; any value outside the enumeration selects
    // SHA-1.
    static ::Platform::DigestType HashTypeToAlgo(Hash::HashType type);
};

}  // namespace Crypto

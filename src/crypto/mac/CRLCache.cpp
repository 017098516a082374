/*
 * Builds and normalises the time texts that CRL cache queries use, then runs the query. Lookup
 * turns the given time, or now, into the 14-digit YYYYMMDDhhmmss form through NormaliseTime or
 * TimeAtNowPlus. It then hands that text, with the issuer name, to the key store.
 */
#include "crypto/mac/CRLCache.h"

#include <cstdio>

namespace Crypto {

bool CRLCache::TimeAtNowPlus(long seconds, int format, std::string& out, time_t now) {
    out.clear();
    const time_t when = now + seconds;
    struct tm utc;
    // gmtime_r fails when the sum cannot be broken into calendar fields; out then stays empty.
    if (!gmtime_r(&when, &utc)) return false;
    char text[32];
    // tm_year counts from 1900; UtcTime keeps only year % 100, so its century is lost and
    // NormaliseTime has to infer it again.
    const int year = utc.tm_year + 1900;
    int written = -1;
    switch (format) {
        case UtcTime:
            written = snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", year % 100,
                               utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
            break;
        case GeneralizedTime:
            written = snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", year, utc.tm_mon + 1,
                               utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
            break;
        case QueryTime:
            written = snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year, utc.tm_mon + 1,
                               utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
            break;
        default:
            return false;
    }
    // A count of zero or below is an snprintf error, and a count of 32 or more means the text was
    // cut; both give false.
    if (written <= 0 || static_cast<size_t>(written) >= sizeof text) return false;
    out.assign(text, static_cast<size_t>(written));
    return true;
}

bool CRLCache::NormaliseTime(const std::string& time, std::string& out) {
    out.clear();
    switch (time.size()) {
        case 13: {
            if (time[0] < '0' || time[0] > '9' || time[1] < '0' || time[1] > '9') return false;
            const int yy = (time[0] - '0') * 10 + (time[1] - '0');
            // Worked: yy 99 gets prefix 19 and yy 05 gets prefix 20. Each keeps its first 12
            // characters and drops the trailing Z. yy 55 is refused.
            if (yy >= 50 && yy <= 69) return false;
            out = (yy >= 70 ? "19" : "20") + time.substr(0, 12);
            return true;
        }
        case 15:
            out = time.substr(0, 14);
            return true;
        case 14:
            out = time;
            return true;
        default:
            return false;
    }
}

::Platform::KeyStoreStatus CRLCache::Lookup(const ::Platform::KeyStore& store,
                                            const std::vector<unsigned char>& issuerName,
                                            const char* time, std::vector<unsigned char>& crl) {
    crl.clear();
    std::string when;
    if (time) {
        // A time in none of the accepted forms, or a current time that cannot be formatted, fails
        // before the store is asked.
        if (!NormaliseTime(time, when)) return ::Platform::kStatusInvalidInput;
    } else if (!TimeAtNowPlus(0, QueryTime, when)) {
        return ::Platform::kStatusInvalidInput;
    }
    return store.FindCachedCrl(issuerName, when, crl);
}

}  // namespace Crypto

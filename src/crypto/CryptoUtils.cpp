#include "crypto/CryptoUtils.h"

namespace Crypto {

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The two-digit number at text[at]; the caller has checked that both are digits.
long twoDigits(const unsigned char* text, int at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool allDigits(const unsigned char* text, int count) {
    for (int i = 0; i < count; ++i) {
        if (!isDigit(text[i])) return false;
    }
    return true;
}

// Days from 1970-01-01 to the first of the month in the proleptic Gregorian calendar
// (month 1-12). Counting from March puts the leap day at the end of the year.
long daysFromCivil(long year, long month) {
    const long y = month <= 2 ? year - 1 : year;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yearOfEra = y - era * 400;                           // [0, 399]
    const long monthFromMarch = month > 2 ? month - 3 : month + 9;  // [0, 11]
    const long dayOfYear = (153 * monthFromMarch + 2) / 5;          // first day of that month
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Day, hour, minute and second are added as counts, so out-of-range values carry.
time_t fieldsToTime(long year, long month, long day, long hour, long minute, long second) {
    const long days = daysFromCivil(year, month) + day - 1;
    return time_t(((days * 24 + hour) * 60 + minute) * 60 + second);
}

// Seconds at text[at] when the text holds two more digits there, else 0.
long optionalSeconds(const unsigned char* text, int length, int at) {
    if (length >= at + 2 && isDigit(text[at]) && isDigit(text[at + 1])) return twoDigits(text, at);
    return 0;
}

}  // namespace

time_t CryptoUtils::ASN1_TIME_to_time_t(const ASN1_TIME* time) {
    if (time == nullptr) return 0;
    switch (ASN1_STRING_type(time)) {
        case V_ASN1_UTCTIME:
            return ASN1_UTCTIME_to_time_t(time);
        case V_ASN1_GENERALIZEDTIME:
            return ASN1_GENERALIZEDTIME_to_time_t(time);
        default:
            return 0;
    }
}

time_t CryptoUtils::ASN1_UTCTIME_to_time_t(const ASN1_TIME* time) {
    if (time == nullptr) return 0;
    const unsigned char* text = ASN1_STRING_get0_data(time);
    const int length = ASN1_STRING_length(time);
    if (text == nullptr || length < 10 || !allDigits(text, 10)) return 0;
    const long month = twoDigits(text, 2);
    if (month < 1 || month > 12) return 0;
    const long yy = twoDigits(text, 0);
    const long year = yy < 50 ? 2000 + yy : 1900 + yy;
    return fieldsToTime(year, month, twoDigits(text, 4), twoDigits(text, 6), twoDigits(text, 8),
                        optionalSeconds(text, length, 10));
}

time_t CryptoUtils::ASN1_GENERALIZEDTIME_to_time_t(const ASN1_TIME* time) {
    if (time == nullptr) return 0;
    const unsigned char* text = ASN1_STRING_get0_data(time);
    const int length = ASN1_STRING_length(time);
    if (text == nullptr || length < 12 || !allDigits(text, 12)) return 0;
    const long month = twoDigits(text, 4);
    if (month < 1 || month > 12) return 0;
    const long year = twoDigits(text, 0) * 100 + twoDigits(text, 2);
    return fieldsToTime(year, month, twoDigits(text, 6), twoDigits(text, 8), twoDigits(text, 10),
                        optionalSeconds(text, length, 12));
}

}  // namespace Crypto

namespace Crypto {

::Platform::DigestType CryptoUtils::HashTypeToAlgo(Hash::HashType type) {
    switch (type) {
        case Hash::MD5:
            return ::Platform::DigestType::MD5;
        case Hash::SHA256:
            return ::Platform::DigestType::SHA256;
        case Hash::SHA384:
            return ::Platform::DigestType::SHA384;
        case Hash::SHA512:
            return ::Platform::DigestType::SHA512;
        case Hash::SHA1:
            break;
    }
    return ::Platform::DigestType::SHA1;
}

}  // namespace Crypto

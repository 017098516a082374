/*
 * Connects certificates and the fixed-size records. QvexCertInfo reads an entry's text fields as
 * search criteria. PopulateCertInfo and PopulateResult fill certificate entries and the timestamp
 * entries beside them. StringToField and FieldToString convert between std::string and NUL-padded
 * char arrays. Text fields are written through StringToField, so each keeps a final NUL and never
 * ends in half a UTF-8 letter. FieldToString reads with strnlen and so stays inside the array.
 */
#include "engine/QvexCertInfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/QvexCode.h"

namespace {

bool AllZero(const unsigned char* bytes, std::size_t size) {
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

void SetStatusChar(_QUORVEX_CERT_INFO& entry, int position, char value) {
    entry.status[position] = value;
}

}  // namespace

std::string QvexCertInfo::Subject() { return FieldToString(entry_.subject); }

std::string QvexCertInfo::Issuer() { return FieldToString(entry_.issuer); }

std::string QvexCertInfo::Serial() { return FieldToString(entry_.serialNumber); }

std::string QvexCertInfo::Hash() { return std::string(); }

std::string QvexCertInfo::Hash64() {
    std::string text;
    // An all-zero hash means PopulateCertInfo had no 20-byte thumbprint, so no Base64 text is
    // made.
    if (!AllZero(entry_.certHash, sizeof(entry_.certHash)))
        Crypto::Certificate::ByteBufferToBase64(
            Crypto::ByteBuffer(entry_.certHash, entry_.certHash + sizeof(entry_.certHash)), text);
    return text;
}

void QvexCertInfo::PopulateCertInfo(Crypto::Certificate* certificate, _QUORVEX_CERT_INFO& entry,
                                    int flags) {
    // Resetting first leaves no field from an earlier certificate behind, and it is what a null
    // certificate gets.
    entry = _QUORVEX_CERT_INFO{};
    if (!certificate) return;

    const std::vector<unsigned char> hash = certificate->Hash();
    // A hash of any other size leaves the thumbprint zero, which Hash64 then reads as unknown.
    if (hash.size() == sizeof(entry.certHash)) memcpy(entry.certHash, hash.data(), hash.size());
    StringToField(certificate->SubjectDN(), entry.subjectDN);
    StringToField(certificate->Subject(), entry.subject);
    StringToField(certificate->Issuer(), entry.issuer);
    StringToField(Crypto::Certificate::SerialNumToHex(certificate->SerialNumber()),
                  entry.serialNumber);
    entry.error = static_cast<int16_t>(certificate->Error());
    // Four characters always, so that a position set below is never hidden behind a NUL.
    std::string status = certificate->Status().substr(0, 4);
    // Status "1" becomes "1XXX", and "123456" becomes "1234".
    status.resize(4, 'X');
    StringToField(status, entry.status);

    if (isOutputType(flags, QVEX_OPTION_IGNORE_TIME_VALIDITY)) SetStatusChar(entry, 0, 'X');
    if (isOutputType(flags, QVEX_OPTION_IGNORE_CHAIN_VALIDITY)) SetStatusChar(entry, 1, 'X');
}

void QvexCertInfo::PopulateResult(_QUORVEX_RESULT& result, Crypto::Certificate* certificate,
                                  Crypto::CryptoStatus signatureStatus, const std::string& policy,
                                  const std::string& digestBase64, const std::string& digestAlg,
                                  const std::string& creationTime, const std::string& serialNumber,
                                  const std::string& nonce, int flags) {
    const int i = result.infoCount;
    // An out-of-range count writes nothing and is not incremented.
    if (i < 0 || i >= kQvexResultEntries) return;

    _QUORVEX_CERT_INFO& entry = result.certInfo[i];
    PopulateCertInfo(certificate, entry, flags);
    // Any other status keeps the third character that the certificate's own Status gave.
    if (signatureStatus == Crypto::Invalid) SetStatusChar(entry, 2, '0');
    if (signatureStatus == Crypto::Valid) SetStatusChar(entry, 2, '1');

    if (!digestBase64.empty()) {
        _QUORVEX_TS_INFO& ts = result.tsInfo[i];
        // Reset so that fields of an earlier result at this index do not remain.
        ts = _QUORVEX_TS_INFO{};
        StringToField(policy, ts.policy);
        Crypto::ByteBuffer digest;
        Crypto::Certificate::Base64ToByteBuffer(digestBase64, digest);
        // Copies at most the field's size; shorter digests keep the zero padding from the reset.
        if (!digest.empty())
            memcpy(ts.digest, digest.data(), std::min(digest.size(), sizeof(ts.digest)));
        StringToField(digestAlg, ts.digestAlg);
        StringToField(creationTime, ts.creationTime);
        StringToField(serialNumber, ts.serialNumber);
        StringToField(nonce, ts.nonce);
    }
    // Incremented even without a timestamp, so certInfo[i] and tsInfo[i] always belong to the same
    // signer.
    ++result.infoCount;
}

void QvexCertInfo::StringToField(const std::string& text, char* field, std::size_t size) {
    if (!field || size == 0) return;
    memset(field, 0, size);
    // Leaves room for the NUL: with size 4, "abcdef" keeps "abc".
    std::size_t length = std::min(text.size(), size - 1);
    // A cut inside a UTF-8 sequence would leave a broken letter that script shows as U+FFFD;
    // the whole letter goes instead. Never more than a sequence's three continuation bytes.
    if (length < text.size())
        for (int back = 0; back < 3 && length > 0 && IsContinuation(text[length]); ++back) --length;
    memcpy(field, text.data(), length);
}

void QvexCertInfo::FieldToString(const char* field, std::string& text, std::size_t size) {
    text.clear();
    if (!field) return;
    text.assign(field, strnlen(field, size));
}

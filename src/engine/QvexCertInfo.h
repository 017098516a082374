#pragma once

#include <cstddef>
#include <string>

#include "crypto/CertStore.h"
#include "crypto/Certificate.h"
#include "engine/QvexRecords.h"

// A certificate entry of the records seen as the certificate store's search criteria
// (Crypto::CertInfo::Adopt: subject, issuer, serial, thumbprint), and the functions that
// fill entries from certificates and read and write fixed text fields. The object
// references an entry it does not own; the entry must outlive it. Main thread only.
class QvexCertInfo : public Crypto::CertInfoInterface {
public:
    explicit QvexCertInfo(const _QUORVEX_CERT_INFO& entry) : entry_(entry) {}

    std::string Subject() override;
    std::string Issuer() override;
    // The serial number as the entry holds it (SerialNumToHex form).
    std::string Serial() override;
    // Always "": entries carry the thumbprint as bytes, which Hash64 hands out.
    std::string Hash() override;
    // Base64 of the 20 thumbprint bytes; "" when they are all zero (no thumbprint known).
    std::string Hash64() override;

    // Fills `entry` from `certificate` (borrowed; null gives an all-zero entry): thumbprint
    // when it is 20 bytes, names, hex serial, error value and the four status characters.
    // QVEX_OPTION_IGNORE_TIME_VALIDITY in `flags` makes status position 0 'X',
    // QVEX_OPTION_IGNORE_CHAIN_VALIDITY position 1: checks the operation did not enforce.
    static void PopulateCertInfo(Crypto::Certificate* certificate, _QUORVEX_CERT_INFO& entry,
                                 int flags);

    // Appends one entry to `result`: the certificate (PopulateCertInfo with `flags`), the
    // signature status in status position 2 (Valid '1', Invalid '0', otherwise unchanged),
    // and, when `digestBase64` is not empty, the timestamp entry of the same index (the
    // first 20 decoded digest bytes, zero-padded). A result that already holds
    // kQvexResultEntries entries is left unchanged.
    static void PopulateResult(_QUORVEX_RESULT& result, Crypto::Certificate* certificate,
                               Crypto::CryptoStatus signatureStatus, const std::string& policy,
                               const std::string& digestBase64, const std::string& digestAlg,
                               const std::string& creationTime, const std::string& serialNumber,
                               const std::string& nonce, int flags);

    // Zero-fills the `size` bytes of `field` and copies at most size - 1 bytes of `text`:
    // longer UTF-8 text is cut before the letter that would not fit whole.
    static void StringToField(const std::string& text, char* field, std::size_t size);
    // `text` becomes the field's bytes up to its first NUL or its end.
    static void FieldToString(const char* field, std::string& text, std::size_t size);

    template <std::size_t N>
    static void StringToField(const std::string& text, char (&field)[N]) {
        StringToField(text, field, N);
    }
    template <std::size_t N>
    static std::string FieldToString(const char (&field)[N]) {
        std::string text;
        FieldToString(field, text, N);
        return text;
    }

private:
    const _QUORVEX_CERT_INFO& entry_;
};

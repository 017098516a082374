/*
 * Implements the searches and acceptance policies shared by every certificate store. Each search
 * wraps its criterion in a predicate and hands it to Find. Find restarts the subclass's Begin/Next
 * enumeration and returns the first certificate that matches and passes the policy fields set on
 * the store. Name criteria go through DNCompare when they look like distinguished names.
 * FindByCertInfo chains the searches from the most to the least specific criterion.
 */
#include "crypto/CertStore.h"

#include <memory>

#include "crypto/DNCompare.h"
#include "crypto/PublicKey.h"
#include "crypto/PublicKeyFactory.h"

namespace Crypto {

void CertInfo::Adopt(CertInfoInterface* source) {
    if (!source) return;
    // Thumbprint and serial are set only when the source gives them, so every field is reset
    // first; otherwise values from an earlier call would survive.
    subject.clear();
    issuer.clear();
    serialNumber = BigInteger();
    thumbprint.clear();

    subject = source->Subject();
    issuer = source->Issuer();
    const std::string hex = source->Hash();
    if (!hex.empty()) Certificate::HexToByteBuffer(hex, thumbprint);
    // HexToByteBuffer clears the buffer on malformed hex, so bad hex text also falls back to the
    // base64 form.
    if (thumbprint.empty()) {
        const std::string base64 = source->Hash64();
        if (!base64.empty()) Certificate::Base64ToByteBuffer(base64, thumbprint);
    }
    const std::string serial = source->Serial();
    if (!serial.empty()) serialNumber = Certificate::HexToSerialNumber(serial);
}

bool CertStore::CheckCAs(Certificate* certificate) const {
    if (!certificate) return false;
    return trustedIssuers.empty() || trustedIssuers.count(certificate->Issuer()) != 0;
}

bool CertStore::CheckKeyUsage(Certificate* certificate) const {
    if (!certificate) return false;
    return requiredUsage == KeyUsage::Any || certificate->CertKeyUsage().count(requiredUsage) != 0;
}

bool CertStore::CheckPrivateKey(Certificate* certificate) const {
    if (!certificate) return false;
    return !requirePrivateKey || certificate->HasPrivateKey();
}

bool CertStore::CheckTimeValid(Certificate* certificate, time_t now) const {
    if (!certificate) return false;
    // Only the end of validity is compared; a certificate whose NotAfter equals now fails.
    return !requireTimeValid || now < certificate->NotAfter();
}

bool CertStore::CheckAllPolicies(Certificate* certificate, time_t now) const {
    return CheckCAs(certificate) && CheckKeyUsage(certificate) && CheckPrivateKey(certificate) &&
           CheckTimeValid(certificate, now);
}

void CertStore::SetCAs(const std::string& list) {
    trustedIssuers.clear();
    std::string::size_type start = 0;
    // The condition admits start == size, so the piece after the last ';' is read, and empty
    // pieces are skipped. Example: "A;;B;" gives {"A", "B"}, and an empty list gives an empty set,
    // which accepts any issuer.
    while (start <= list.size()) {
        std::string::size_type end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) trustedIssuers.insert(list.substr(start, end - start));
        start = end + 1;
    }
}

Certificate* CertStore::Find(const std::function<bool(Certificate&)>& matches) {
    // The clock is read once, so every certificate is judged at the same instant.
    const time_t now = time(nullptr);
    for (Certificate* certificate = Begin(); certificate; certificate = Next()) {
        // The criterion is checked before the policies, so the policies run only for matching
        // certificates.
        if (matches(*certificate) && CheckAllPolicies(certificate, now)) return certificate;
    }
    return nullptr;
}

bool CertStore::SubjectMatches(Certificate& certificate, const std::string& query) const {
    if (DNCompare::IsDN(query)) {
        return DNCompare::CompareDNs(query, certificate.SubjectDN(), subsetMatch);
    }
    return query == certificate.Subject();
}

bool CertStore::IssuerMatches(Certificate& certificate, const std::string& query) const {
    if (DNCompare::IsDN(query)) {
        return DNCompare::CompareDNs(query, certificate.IssuerDN(), subsetMatch);
    }
    return query == certificate.Issuer();
}

Certificate* CertStore::FindByHash(const std::vector<unsigned char>& thumbprint) {
    return Find([&](Certificate& c) { return c.Hash() == thumbprint; });
}

Certificate* CertStore::FindBySKI(const std::vector<unsigned char>& ski) {
    return Find([&](Certificate& c) { return c.SKI() == ski; });
}

Certificate* CertStore::FindBySubject(const std::string& subject) {
    return Find([&](Certificate& c) { return SubjectMatches(c, subject); });
}

Certificate* CertStore::FindByIssuer(const std::string& issuer) {
    return Find([&](Certificate& c) { return IssuerMatches(c, issuer); });
}

Certificate* CertStore::FindBySubjectIssuer(const std::string& subject, const std::string& issuer) {
    return Find(
        [&](Certificate& c) { return SubjectMatches(c, subject) && IssuerMatches(c, issuer); });
}

Certificate* CertStore::FindByIssuerSerial(const std::string& issuer, BigInteger serial) {
    return Find(
        [&](Certificate& c) { return IssuerMatches(c, issuer) && c.SerialNumber() == serial; });
}

Certificate* CertStore::FindByPublicKey(const PublicKey* key, const PublicKeyFactory* factory) {
    if (!key || !factory) return nullptr;
    return Find([&](Certificate& c) {
        // A fresh key is read from each candidate and freed after the comparison.
        const std::unique_ptr<PublicKey> own(factory->CreatePublicKey(&c));
        return key->IsEqual(own.get());
    });
}

Certificate* CertStore::FindByCertInfo(CertInfo* info) {
    if (!info) return nullptr;
    Certificate* found = nullptr;
    if (!info->thumbprint.empty()) {
        found = FindByHash(info->thumbprint);
        if (found) return found;
    }
    if (!info->serialNumber.isZero() && !info->issuer.empty()) {
        found = FindByIssuerSerial(info->issuer, info->serialNumber);
    }
    // Each further search starts a new enumeration and runs only while nothing was found. So a
    // thumbprint that matches no certificate still lets the name and serial criteria decide.
    if (!found && !info->subject.empty() && !info->issuer.empty()) {
        found = FindBySubjectIssuer(info->subject, info->issuer);
    }
    if (!found && !info->subject.empty()) found = FindBySubject(info->subject);
    if (!found && !info->issuer.empty()) found = FindByIssuer(info->issuer);
    return found;
}

}  // namespace Crypto

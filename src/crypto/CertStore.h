#pragma once

#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "crypto/BigInteger.h"
#include "crypto/Certificate.h"

namespace Crypto {

class PublicKey;
class PublicKeyFactory;

// Where search criteria come from (the certificate record of a page). Objects are not
// deleted through this type.
class CertInfoInterface {
public:
    virtual std::string Subject() = 0;
    virtual std::string Issuer() = 0;
    // Serial number as hex pairs (Certificate::SerialNumToHex form); empty when not given.
    virtual std::string Serial() = 0;
    // Thumbprint as hex pairs, and as base64; each empty when not given.
    virtual std::string Hash() = 0;
    virtual std::string Hash64() = 0;

protected:
    CertInfoInterface() = default;
    CertInfoInterface(const CertInfoInterface&) = default;
    CertInfoInterface& operator=(const CertInfoInterface&) = default;
    ~CertInfoInterface() = default;
};

// Criteria of CertStore::FindByCertInfo; empty fields (zero serial) are not used.
struct CertInfo {
    std::string subject;
    std::string issuer;
    BigInteger serialNumber;
    std::vector<unsigned char> thumbprint;

    // Replaces every field by what `source` gives (borrowed; null does nothing): the
    // thumbprint from the hex text, else from the base64 text.
    void Adopt(CertInfoInterface* source);
};

// A list of certificates of one kind, enumerated and searched. Certificates returned by
// Begin, Next and every search belong to the store and live as long as it does; keep a copy
// to use one longer. A store is used on one thread.
class CertStore {
public:
    enum Type : int {
        Personal = 0,  // the user's certificates with a private key, each with it
        Root = 1,      // trust anchors
        Other = 2,     // all further certificates of the user, with or without key
    };

    virtual ~CertStore() = default;
    CertStore(const CertStore&) = delete;
    CertStore& operator=(const CertStore&) = delete;

    // Selects the kind enumerated from now on; false when the key store failed. An unknown
    // kind enumerates nothing.
    virtual bool Open(Type type) = 0;
    // Restarts the enumeration; the first certificate or null.
    virtual Certificate* Begin() = 0;
    // The next certificate, or null at the end or on a failure.
    virtual Certificate* Next() = 0;

    // Acceptance policies: each false for a null certificate.
    // Issuer display name in trustedIssuers, or trustedIssuers empty.
    bool CheckCAs(Certificate* certificate) const;
    // requiredUsage Any, or in the certificate's CertKeyUsage.
    bool CheckKeyUsage(Certificate* certificate) const;
    bool CheckPrivateKey(Certificate* certificate) const;
    // requireTimeValid false, or `now` before NotAfter.
    bool CheckTimeValid(Certificate* certificate, time_t now) const;
    // The four above in that order.
    bool CheckAllPolicies(Certificate* certificate, time_t now) const;
    // trustedIssuers becomes the non-empty pieces of `list` between ';' (not trimmed).
    void SetCAs(const std::string& list);

    // Searches: the first certificate of a fresh enumeration that matches and passes every
    // policy now, or null. A name query with '=', ',', ';', CR, LF or '+' is compared as a
    // distinguished name (DNCompare, subsetMatch), any other exactly with the display name.
    Certificate* FindByHash(const std::vector<unsigned char>& thumbprint);
    Certificate* FindBySKI(const std::vector<unsigned char>& ski);
    Certificate* FindBySubject(const std::string& subject);
    Certificate* FindByIssuer(const std::string& issuer);
    Certificate* FindBySubjectIssuer(const std::string& subject, const std::string& issuer);
    // Issuer as above and serial number equal in sign and magnitude.
    Certificate* FindByIssuerSerial(const std::string& issuer, BigInteger serial);
    // The key `factory` reads from a certificate IsEqual to `key`; null arguments find nothing.
    Certificate* FindByPublicKey(const PublicKey* key, const PublicKeyFactory* factory);
    // Thumbprint first; then issuer and serial, subject and issuer, subject, issuer, each as
    // far as given and while nothing was found. Null `info` finds nothing.
    Certificate* FindByCertInfo(CertInfo* info);

    std::set<std::string> trustedIssuers;  // empty: any issuer
    KeyUsage::Usages requiredUsage = KeyUsage::Any;
    bool requirePrivateKey = false;
    bool subsetMatch = false;
    bool requireTimeValid = true;

protected:
    CertStore() = default;

private:
    Certificate* Find(const std::function<bool(Certificate&)>& matches);
    bool SubjectMatches(Certificate& certificate, const std::string& query) const;
    bool IssuerMatches(Certificate& certificate, const std::string& query) const;
};

}  // namespace Crypto

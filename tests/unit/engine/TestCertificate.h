/*
 * Stands in for a certificate in tests. The name, serial, hash, status and error getters each
 * return a copy of the public field a test assigns. Every other query gives a fixed answer: false,
 * zero, empty, Unknown, or the single usage Any. Assignment from another certificate changes
 * nothing.
 */
#pragma once

#include <set>
#include <string>
#include <vector>

#include "crypto/Certificate.h"

// A certificate whose answers a test sets: what the record functions read of a certificate
// (names, serial, thumbprint, error value, status), without a key store.
class TestCertificate : public Crypto::Certificate {
public:
    std::string subject;
    std::string issuer;
    std::string subjectDN;
    std::string issuerDN;
    BigInteger serial;
    std::vector<unsigned char> hash;
    // Default answer of Status() when a test assigns no status of its own.
    std::string status = "XXXX";
    int error = 0;

    // Assigning another certificate copies none of its answers; this object keeps the fields it
    // already has.
    Certificate& operator=(Certificate const&) override { return *this; }
    std::string Subject() override { return subject; }
    std::string Issuer() override { return issuer; }
    std::string SubjectDN() override { return subjectDN; }
    std::string IssuerDN() override { return issuerDN; }
    // No private key is ever reported, so signing and decryption paths treat this certificate as
    // key-less.
    bool HasPrivateKey() override { return false; }
    BigInteger SerialNumber() override { return serial; }
    std::vector<unsigned char> Hash() override { return hash; }
    std::vector<unsigned char> SKI() override { return {}; }
    bool OutputDER(std::vector<unsigned char>&) override { return false; }
    bool OutputCRL(std::vector<unsigned char>&) override { return false; }
    time_t NotAfter() override { return 0; }
    void Validate(bool) override {}
    Crypto::CryptoStatus TimeValidity() override { return Crypto::Unknown; }
    Crypto::CryptoStatus ChainValidity() override { return Crypto::Unknown; }
    Crypto::CryptoStatus CRLValidity() override { return Crypto::Unknown; }
    std::string Status() override { return status; }
    int Error() override { return error; }
    int GetAlgorithm() override { return 0; }
    std::vector<unsigned char> SignHash(Crypto::Hash*) override { return {}; }
    Crypto::CryptoStatus VerifyHash(Crypto::Hash*, std::vector<unsigned char>*) override {
        return Crypto::Unknown;
    }
    // The usage set always holds exactly one entry, Any.
    std::set<Crypto::KeyUsage::Usages> CertKeyUsage() override { return {Crypto::KeyUsage::Any}; }
};

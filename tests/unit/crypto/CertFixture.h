#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "crypto/mac/CertificateMac.h"
#include "platform/KeyStoreFixture.h"
#include "support/Logger.h"
#include "support/OpenSslHandles.h"

namespace qtest {

// A key store assembled from the test authority, shared as the certificate layer holds it,
// and the log written to a temporary home so that tests can read it.
class CertTest : public KeyStoreTest {
protected:
    void SetUp() override {
        KeyStoreTest::SetUp();
        Logger::Release();
        Logger::SetHomeDirectory(folder_.path().string());
        fs::create_directories(LogPath().parent_path());
    }

    void TearDown() override {
        Logger::Release();
        Logger::SetHomeDirectory("");
    }

    fs::path LogPath() const {
        return folder_.path() / "Library/Preferences/Quorvex/QuorvexSafari.log";
    }

    std::string Log() const {
        std::ifstream in(LogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void ClearLog() const { std::ofstream(LogPath(), std::ios::trunc); }

    std::shared_ptr<Platform::KeyStore> Shared() const {
        return std::make_shared<Platform::FileKeyStore>(Dir().string(), "");
    }

    // A certificate of the authority made from its DER bytes over this test's key store.
    std::unique_ptr<Crypto::CertificateMac> FromDer(const std::string& name) const {
        const Bytes der = Pki(name + ".der");
        return std::make_unique<Crypto::CertificateMac>(der.data(), der.size(), Shared());
    }

    // A certificate with its private key: the authority's NAME.pem put into personal/.
    std::unique_ptr<Crypto::CertificateMac> Identity(const std::string& name) {
        Put("personal", name + ".pem");
        return std::make_unique<Crypto::CertificateMac>(
            Crypto::KeyStoreIdentityRef{Shared(), Pki(name + ".der")});
    }
};

// A self-signed certificate with an EC key (neither RSA nor DSA) and the common name `cn`
// (taken whole, NUL bytes included), valid for a day.
inline Bytes MakeEcCertificate(const std::string& cn = "EC Key") {
    OpenSsl::EvpPkeyPtr key(EVP_EC_gen("P-256"));
    X509Ptr cert(X509_new());
    if (!key || !cert) return {};
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", V_ASN1_UTF8STRING,
                               reinterpret_cast<const unsigned char*>(cn.data()),
                               static_cast<int>(cn.size()), -1, 0);
    X509_set_issuer_name(cert.get(), name);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return {};
    unsigned char* out = nullptr;
    const int length = i2d_X509(cert.get(), &out);
    Bytes der(out, out + (length > 0 ? length : 0));
    OPENSSL_free(out);
    return der;
}

inline Bytes Sha1(const Bytes& data) { return Digest(EVP_sha1(), data); }

// Names parameterised cases after their first field, for stable test names.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

}  // namespace qtest

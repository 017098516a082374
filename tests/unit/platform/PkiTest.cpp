// What the tests of every area rely on in the authority that scripts/pki makes.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <ctime>

#include "platform/KeyStoreFixture.h"
#include "support/OpenSslHandles.h"

namespace {

using Platform::Bytes;
using qtest::Pki;
using qtest::PkiDir;
namespace fs = std::filesystem;

const char* const kEndEntities[] = {"signer",         "recipient", "user2", "expired",
                                    "notyet",         "revoked",   "dsa",   "tsa",
                                    "request-signer", "acme",      "ziga",  "multi"};

class PkiFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(PkiDir().empty()) << "QUORVEX_TEST_PKI is not set: run through ctest";
        ASSERT_TRUE(fs::exists(PkiDir() / ".done"));
    }
};

qtest::X509Ptr Certificate(const std::string& name) { return qtest::ParseDer(Pki(name + ".der")); }

std::string Rfc2253(const X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<size_t>(length));
    BIO_free(bio);
    return text;
}

OpenSsl::EvpPkeyPtr ReadKey(const Bytes& pem, const char* password) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    OpenSsl::EvpPkeyPtr key(
        PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char*>(password)));
    BIO_free(bio);
    return key;
}

// Certificate and key of a PKCS#12 file opened with `password`; both null when it fails.
std::pair<qtest::X509Ptr, OpenSsl::EvpPkeyPtr> OpenPkcs12(const Bytes& data, const char* password) {
    const unsigned char* p = data.data();
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(data.size()));
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* others = nullptr;
    if (!p12 || PKCS12_parse(p12, password, &key, &certificate, &others) != 1) {
        key = nullptr;
        certificate = nullptr;
    }
    sk_X509_pop_free(others, X509_free);
    PKCS12_free(p12);
    return {qtest::X509Ptr(certificate), OpenSsl::EvpPkeyPtr(key)};
}

TEST_F(PkiFiles, SubjectsPrintAsTheCertificateLayerWillSeeThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"root", "CN=Quorvex Test Root CA,O=Quorvex Test,C=SI"},
        {"intermediate", "CN=Quorvex Test Intermediate,O=Quorvex Test,C=SI"},
        {"signer", "CN=Quorvex Signer,O=Quorvex Test,C=SI"},
        {"acme", "CN=Acme Signer,O=Acme\\, Inc.,C=SI"},
        {"ziga", "CN=\\C5\\BDiga \\C4\\8Cuk,O=Quorvex Test,C=SI"},
        {"multi", "CN=Multi Value+UID=42,O=Quorvex Test,C=SI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        qtest::X509Ptr certificate = Certificate(c.first);
        ASSERT_NE(certificate, nullptr);
        EXPECT_EQ(Rfc2253(X509_get_subject_name(certificate.get())), c.second);
    }

    // The non-ASCII name is a UTF8String; the multi-valued RDN is one set of two values.
    qtest::X509Ptr ziga = Certificate("ziga");
    const X509_NAME* zigaName = X509_get_subject_name(ziga.get());
    const int cn = X509_NAME_get_index_by_NID(zigaName, NID_commonName, -1);
    ASSERT_GE(cn, 0);
    EXPECT_EQ(ASN1_STRING_type(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(zigaName, cn))),
              V_ASN1_UTF8STRING);
    qtest::X509Ptr multi = Certificate("multi");
    const X509_NAME* multiName = X509_get_subject_name(multi.get());
    const int multiCn = X509_NAME_get_index_by_NID(multiName, NID_commonName, -1);
    const int uid = X509_NAME_get_index_by_NID(multiName, NID_userId, -1);
    ASSERT_GE(multiCn, 0);
    ASSERT_GE(uid, 0);
    EXPECT_EQ(X509_NAME_ENTRY_set(X509_NAME_get_entry(multiName, multiCn)),
              X509_NAME_ENTRY_set(X509_NAME_get_entry(multiName, uid)));
}

TEST_F(PkiFiles, KeyUsagesAndExtendedKeyUsages) {
    struct Case {
        const char* name;
        uint32_t keyUsage;  // UINT32_MAX: no extension
        uint32_t extendedKeyUsage;
    };
    const Case cases[] = {
        {"signer", KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION, UINT32_MAX},
        {"recipient", KU_KEY_ENCIPHERMENT | KU_DATA_ENCIPHERMENT, UINT32_MAX},
        {"user2", UINT32_MAX, UINT32_MAX},
        {"request-signer", KU_DIGITAL_SIGNATURE, UINT32_MAX},
        {"tsa", KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION, XKU_TIMESTAMP},
        {"intermediate", KU_KEY_CERT_SIGN | KU_CRL_SIGN, UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qtest::X509Ptr certificate = Certificate(c.name);
        ASSERT_NE(certificate, nullptr);
        EXPECT_EQ(X509_get_key_usage(certificate.get()), c.keyUsage);
        EXPECT_EQ(X509_get_extended_key_usage(certificate.get()), c.extendedKeyUsage);
    }
    qtest::X509Ptr tsa = Certificate("tsa");
    const int eku = X509_get_ext_by_NID(tsa.get(), NID_ext_key_usage, -1);
    ASSERT_GE(eku, 0);
    EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(tsa.get(), eku)), 1);
}

TEST_F(PkiFiles, ValidityPeriods) {
    time_t now = time(nullptr);
    for (const char* name : kEndEntities) {
        SCOPED_TRACE(name);
        qtest::X509Ptr certificate = Certificate(name);
        ASSERT_NE(certificate, nullptr);
        const int notBefore = X509_cmp_time(X509_get0_notBefore(certificate.get()), &now);
        const int notAfter = X509_cmp_time(X509_get0_notAfter(certificate.get()), &now);
        const std::string n = name;
        EXPECT_EQ(notBefore < 0, n != "notyet");
        EXPECT_EQ(notAfter > 0, n != "expired");
    }
}

TEST_F(PkiFiles, EndEntitiesNameHttpAndLdapDistributionPoints) {
    const std::vector<std::string> expected = {
        "http://127.0.0.1:18080/intermediate.crl",
        "ldap://127.0.0.1:13890/cn=Quorvex%20Test%20Intermediate,o=Quorvex%20Test"
        "?certificateRevocationList;binary"};
    for (const char* name : kEndEntities) {
        SCOPED_TRACE(name);
        qtest::X509Ptr certificate = Certificate(name);
        auto* points = static_cast<CRL_DIST_POINTS*>(
            X509_get_ext_d2i(certificate.get(), NID_crl_distribution_points, nullptr, nullptr));
        ASSERT_NE(points, nullptr);
        std::vector<std::string> uris;
        for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
            const DIST_POINT* point = sk_DIST_POINT_value(points, i);
            if (!point->distpoint || point->distpoint->type != 0) continue;
            const GENERAL_NAMES* names = point->distpoint->name.fullname;
            for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
                const GENERAL_NAME* general = sk_GENERAL_NAME_value(names, j);
                if (general->type != GEN_URI) continue;
                const ASN1_IA5STRING* uri = general->d.uniformResourceIdentifier;
                uris.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                                  static_cast<size_t>(ASN1_STRING_length(uri)));
            }
        }
        CRL_DIST_POINTS_free(points);
        EXPECT_EQ(uris, expected);
    }
}

TEST_F(PkiFiles, EveryEndEntityHasItsFileSet) {
    for (const char* name : kEndEntities) {
        SCOPED_TRACE(name);
        const std::string n = name;
        qtest::X509Ptr certificate = Certificate(n);
        ASSERT_NE(certificate, nullptr);
        OpenSsl::EvpPkeyPtr key = ReadKey(Pki(n + ".key"), nullptr);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(X509_check_private_key(certificate.get(), key.get()), 1);
        EXPECT_EQ(EVP_PKEY_get_base_id(key.get()), n == "dsa" ? EVP_PKEY_DSA : EVP_PKEY_RSA);
        EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 2048);

        Bytes pem = Pki(n + ".crt");
        const Bytes keyPem = Pki(n + ".key");
        pem.insert(pem.end(), keyPem.begin(), keyPem.end());
        EXPECT_EQ(Pki(n + ".pem"), pem);

        auto p12 = OpenPkcs12(Pki(n + ".p12"), "");
        ASSERT_NE(p12.first, nullptr);
        ASSERT_NE(p12.second, nullptr);
        EXPECT_EQ(X509_cmp(p12.first.get(), certificate.get()), 0);
        EXPECT_EQ(EVP_PKEY_eq(p12.second.get(), key.get()), 1);
    }
}

TEST_F(PkiFiles, ProtectedVariantsOpenOnlyWithThePassword) {
    EXPECT_EQ(OpenPkcs12(Pki("signer-protected.p12"), "").first, nullptr);
    EXPECT_NE(OpenPkcs12(Pki("signer-protected.p12"), "test").second, nullptr);
    for (const char* file : {"signer-encrypted.key", "signer-encrypted.pem", "signer-legacy.pem"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(ReadKey(Pki(file), ""), nullptr);
        EXPECT_NE(ReadKey(Pki(file), "test"), nullptr);
    }
}

TEST_F(PkiFiles, CrlsAreSignedByTheirIssuersAndListTheRevokedCertificate) {
    struct Case {
        const char* crl;
        const char* issuer;
        bool listsRevoked;
    };
    const Case cases[] = {{"intermediate.crl", "intermediate", true},
                          {"intermediate-stale.crl", "intermediate", true},
                          {"root.crl", "root", false},
                          {"intermediate-forged.crl", "impostor-intermediate", true}};
    qtest::X509Ptr revoked = Certificate("revoked");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crl);
        const Bytes der = Pki(c.crl);
        const unsigned char* p = der.data();
        X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_NE(crl, nullptr);
        qtest::X509Ptr issuer = Certificate(c.issuer);
        EXPECT_EQ(X509_CRL_verify(crl, X509_get0_pubkey(issuer.get())), 1);
        X509_REVOKED* entry = nullptr;
        EXPECT_EQ(X509_CRL_get0_by_cert(crl, &entry, revoked.get()) == 1, c.listsRevoked);
        X509_CRL_free(crl);
    }
}

TEST_F(PkiFiles, RunningAgainOverAFinishedFolderChangesNothing) {
    const char* source = std::getenv("QUORVEX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const fs::path marker = PkiDir() / "signer.crt";
    const auto before = fs::last_write_time(marker);
    const Bytes content = Pki("signer.crt");
    const std::string command =
        std::string("'") + source + "/scripts/pki' '" + PkiDir().string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(fs::last_write_time(marker), before);
    EXPECT_EQ(Pki("signer.crt"), content);
}

}  // namespace

/*
 * Checks the hash objects against OpenSSL. HashMac must give the EVP digest of "abc" for each
 * supported type and falls back to SHA-1 for an out-of-range type. HashPlaceholder hands back
 * fixed bytes whatever it is fed. PlatformMac, built on a file key store in an empty temporary
 * folder, creates hashes, certificate stores and certificates that the caller owns and frees
 * through unique_ptr.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "CertFixture.h"
#include "crypto/CertStore.h"
#include "crypto/CryptoUtils.h"
#include "crypto/HashPlaceholder.h"
#include "crypto/mac/HashMac.h"
#include "crypto/mac/PlatformMac.h"

namespace {

using Crypto::Hash;
using qtest::Bytes;

const Bytes kData = qtest::ToBytes("abc");

struct DigestCase {
    const char* name;
    Hash::HashType type;
    // The OpenSSL digest that gives the reference value for this row.
    const EVP_MD* (*md)();
    Platform::DigestType algo;
};

class HashMacTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(HashMacTest, DigestsLikeOpenSsl) {
    const DigestCase& c = GetParam();
    EXPECT_EQ(Crypto::CryptoUtils::HashTypeToAlgo(c.type), c.algo);

    Crypto::HashMac hash(c.type);
    // Feeding 1 byte, then 2, then an empty null chunk must match the digest of all three bytes in
    // one go.
    hash.FeedData(kData.data(), 1);
    hash.FeedData(kData.data() + 1, 2);
    hash.FeedData(nullptr, 0);
    EXPECT_EQ(hash.GetData(), qtest::Digest(c.md(), kData));
    EXPECT_TRUE(hash.GetData().empty()) << "a finished digest needs Reset";

    // Reset starts a new digest, after which the same input gives the same digest again.
    hash.Reset();
    hash.FeedData(kData.data(), 3);
    EXPECT_EQ(hash.GetData(), qtest::Digest(c.md(), kData));
}

INSTANTIATE_TEST_SUITE_P(
    Types, HashMacTest,
    ::testing::Values(DigestCase{"MD5", Hash::MD5, EVP_md5, Platform::DigestType::MD5},
                      DigestCase{"SHA1", Hash::SHA1, EVP_sha1, Platform::DigestType::SHA1},
                      DigestCase{"SHA256", Hash::SHA256, EVP_sha256, Platform::DigestType::SHA256},
                      DigestCase{"SHA384", Hash::SHA384, EVP_sha384, Platform::DigestType::SHA384},
                      DigestCase{"SHA512", Hash::SHA512, EVP_sha512, Platform::DigestType::SHA512},
                      // Any other value selects SHA-1.
                      DigestCase{"OutOfRange", static_cast<Hash::HashType>(9), EVP_sha1,
                                 Platform::DigestType::SHA1}),
    qtest::CaseName<DigestCase>);

// The placeholder ignores fed data and Reset, and unlike HashMac it can be read more than once.
TEST(HashPlaceholderTest, HandsOnItsBytes) {
    Crypto::HashPlaceholder hash(Hash::SHA256, Bytes{1, 2, 3});
    hash.FeedData(kData.data(), 3);
    hash.Reset();
    EXPECT_EQ(hash.GetData(), (Bytes{1, 2, 3}));
    EXPECT_EQ(hash.GetData(), (Bytes{1, 2, 3}));
    EXPECT_EQ(hash.GetHashType(), Hash::SHA256);
}

TEST(PlatformMacTest, CreatesObjectsOwnedByCaller) {
    qtest::TempFolder folder;
    Crypto::PlatformMac platform(
        std::make_shared<Platform::FileKeyStore>(folder.path().string(), ""));
    const std::unique_ptr<Hash> hash(platform.CreateHash(Hash::SHA1));
    hash->FeedData(kData.data(), 3);
    EXPECT_EQ(hash->GetData(), qtest::Digest(EVP_sha1(), kData));
    EXPECT_EQ(platform.CreateCMSignature(), nullptr);
    const std::unique_ptr<Crypto::CertStore> store(platform.CreateCertStore());
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->Open(Crypto::CertStore::Personal));
    EXPECT_EQ(store->Begin(), nullptr);
    unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    // These bytes do not parse as a certificate, yet the object is created. Its subject is empty
    // while Hash is still the SHA-1 of the raw bytes.
    const std::unique_ptr<Crypto::Certificate> cert(platform.CreateCertificate(junk, sizeof junk));
    EXPECT_EQ(cert->Subject(), "");
    EXPECT_EQ(cert->Hash(), qtest::Sha1(Bytes(junk, junk + sizeof junk)));
}

}  // namespace

/*
 * Tests the file key store's private-key operations against OpenSSL. It checks which certificates
 * have a key, signing a digest of each type, and verifying with codes that tell a mismatch from
 * bad input. It also covers RSA decryption with and without padding, digests fed in pieces, and
 * status texts. Put copies a PKI file into a store folder, Store() opens the store, and Pki()
 * gives a file's bytes. OpenSSL makes or checks what the store produces, so each result is
 * compared with a second implementation.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>

#include "platform/KeyStoreFixture.h"
#include "platform/keystore/FileKeyStore.h"
#include "platform/keystore/KeyStore.h"
#include "support/OpenSslHandles.h"

namespace {

using Platform::Bytes;
using Platform::DigestType;
using Platform::KeyStoreStatus;
using qtest::KeyStoreTest;
using qtest::Pki;
using qtest::ToBytes;

// Every test passes a digest of this message, not the message itself, to the store.
const Bytes kMessage = ToBytes("Quorvex signs this message");

struct DigestCase {
    DigestType type;
    const char* name;
    const EVP_MD* (*md)();
    // The digest size in bytes that Finish must return.
    size_t length;
};

const DigestCase kDigests[] = {
    {DigestType::MD5, "MD5", EVP_md5, 16},          {DigestType::SHA1, "SHA1", EVP_sha1, 20},
    {DigestType::SHA256, "SHA256", EVP_sha256, 32}, {DigestType::SHA384, "SHA384", EVP_sha384, 48},
    {DigestType::SHA512, "SHA512", EVP_sha512, 64},
};

// Failure output names a parameter by its digest name.
void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.name; }

// Null when the bytes do not parse. X509_get_pubkey returns a new reference, which the returned
// pointer then owns.
OpenSsl::EvpPkeyPtr PublicKeyOf(const Bytes& certificateDer) {
    qtest::X509Ptr certificate = qtest::ParseDer(certificateDer);
    return OpenSsl::EvpPkeyPtr(certificate ? X509_get_pubkey(certificate.get()) : nullptr);
}

// Reads a PEM private key from the PKI files; null if it does not parse.
OpenSsl::EvpPkeyPtr PrivateKeyFile(const std::string& name) {
    const Bytes pem = Pki(name);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    OpenSsl::EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return key;
}

// Uses OpenSSL's two calls: the first, with no output buffer, gives the maximum length, and the
// second writes and sets the real length. Any failure returns an empty vector.
Bytes RsaEncrypt(EVP_PKEY* key, const Bytes& plain, int padding) {
    OpenSsl::EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key, nullptr));
    size_t length = 0;
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) != 1 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &length, plain.data(), plain.size()) != 1) {
        return {};
    }
    Bytes cipher(length);
    if (EVP_PKEY_encrypt(context.get(), cipher.data(), &length, plain.data(), plain.size()) != 1)
        return {};
    cipher.resize(length);
    return cipher;
}

// Fresh random bytes, so each run encrypts a different key or block.
Bytes RandomBytes(size_t length) {
    Bytes bytes(length);
    RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// ---- Private key present ----

TEST_F(KeyStoreTest, KnowsWhichCertificatesHaveTheirKey) {
    // These three files carry a private key; the other three carry a certificate only, as the
    // expected answers show.
    Put("personal", "signer.pem");
    Put("personal", "recipient.p12");
    Put("personal", "dsa.pem");
    Put("personal", "user2.crt");
    Put("other", "tsa.crt");
    Put("root", "root.crt");
    auto store = Store();
    const std::pair<const char*, bool> cases[] = {
        {"signer.der", true}, {"recipient.der", true}, {"dsa.der", true},
        {"user2.der", false}, {"tsa.der", false},      {"root.der", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(store.HasPrivateKey(Pki(c.first)), c.second);
    }
    // Empty or non-certificate input answers false rather than failing.
    EXPECT_FALSE(store.HasPrivateKey(Bytes()));
    EXPECT_FALSE(store.HasPrivateKey(ToBytes("not a certificate")));
}

// Present without its password; with nobody to ask, it stays locked.
TEST_F(KeyStoreTest, AKeyThatNeedsAPasswordIsPresentButLockedWithoutAPrompt) {
    Put("personal", "signer-encrypted.pem");
    Put("personal", "signer-protected.p12");
    auto store = Store();
    EXPECT_TRUE(store.HasPrivateKey(Pki("signer.der")));
    // Pre-filled, so the test shows a failed sign clears the output.
    Bytes signature{1};
    // A key that needs a password yields Cancelled when no prompt is available.
    EXPECT_EQ(store.SignDigest(Pki("signer.der"), DigestType::SHA256,
                               qtest::Digest(EVP_sha256(), kMessage), signature),
              Platform::kStatusCancelled);
    EXPECT_TRUE(signature.empty());
}

// ---- Signing a digest ----

class KeyStoreSign : public KeyStoreTest, public ::testing::WithParamInterface<DigestCase> {};

TEST_P(KeyStoreSign, SignatureOverTheDigestVerifiesWithOpenSsl) {
    const DigestCase& c = GetParam();
    Put("personal", "signer.p12");
    Put("personal", "recipient.pem");
    auto store = Store();
    for (const char* identity : {"signer.der", "recipient.der"}) {
        SCOPED_TRACE(identity);
        const Bytes certificate = Pki(identity);
        Bytes signature;
        ASSERT_EQ(store.SignDigest(certificate, c.type, qtest::Digest(c.md(), kMessage), signature),
                  Platform::kStatusSuccess);
        // 256 bytes, the signature size of both RSA keys.
        EXPECT_EQ(signature.size(), 256u);

        // OpenSSL digests the message itself and checks the DigestInfo of its algorithm.
        OpenSsl::EvpPkeyPtr key = PublicKeyOf(certificate);
        OpenSsl::EvpMdCtxPtr context(EVP_MD_CTX_new());
        EVP_PKEY_CTX* keyContext = nullptr;
        // keyContext belongs to the digest context and is not freed separately.
        ASSERT_EQ(EVP_DigestVerifyInit(context.get(), &keyContext, c.md(), nullptr, key.get()), 1);
        // PKCS#1 v1.5 padding, so OpenSSL checks the DigestInfo of c.md() inside the signature.
        ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING), 1);
        EXPECT_EQ(EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                                   kMessage.data(), kMessage.size()),
                  1);
        // And the store's own check agrees.
        EXPECT_EQ(
            store.VerifyDigest(certificate, c.type, qtest::Digest(c.md(), kMessage), signature),
            Platform::kStatusSuccess);
    }
}

// Each instance is named after its digest, for example SHA256.
INSTANTIATE_TEST_SUITE_P(Digests, KeyStoreSign, ::testing::ValuesIn(kDigests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyStoreTest, SigningRefusesWhatItCannotSign) {
    Put("personal", "signer.pem");
    Put("personal", "dsa.pem");
    Put("other", "user2.crt");
    auto store = Store();
    const Bytes sha256 = qtest::Digest(EVP_sha256(), kMessage);
    struct Case {
        const char* what;
        Bytes certificate;
        DigestType type;
        Bytes digest;
        KeyStoreStatus expected;
    };
    // Lengths are checked against the type: 20 bytes labelled SHA256 and 32 bytes labelled SHA1
    // are both invalid input. A DSA key and type code 9 are unsupported.
    const Case cases[] = {
        {"no private key", Pki("user2.der"), DigestType::SHA256, sha256,
         Platform::kStatusItemNotFound},
        {"not a certificate", ToBytes("junk"), DigestType::SHA256, sha256,
         Platform::kStatusItemNotFound},
        {"DSA key", Pki("dsa.der"), DigestType::SHA256, sha256, Platform::kStatusUnsupported},
        {"digest shorter than its type", Pki("signer.der"), DigestType::SHA256,
         Bytes(sha256.begin(), sha256.begin() + 20), Platform::kStatusInvalidInput},
        {"digest longer than its type", Pki("signer.der"), DigestType::SHA1, sha256,
         Platform::kStatusInvalidInput},
        {"empty digest", Pki("signer.der"), DigestType::SHA256, Bytes(),
         Platform::kStatusInvalidInput},
        {"unknown type", Pki("signer.der"), static_cast<DigestType>(9), sha256,
         Platform::kStatusUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pre-filled, so each case shows that a failure empties the output.
        Bytes signature{1, 2, 3};
        EXPECT_EQ(store.SignDigest(c.certificate, c.type, c.digest, signature), c.expected);
        EXPECT_TRUE(signature.empty());
    }
}

// ---- Verifying a digest ----

TEST_F(KeyStoreTest, VerifyTellsAMismatchFromOtherFailures) {
    // A signature made by OpenSSL with the key file; the store holds no key at all.
    OpenSsl::EvpPkeyPtr key = PrivateKeyFile("signer.key");
    ASSERT_NE(key, nullptr);
    const Bytes digest = qtest::Digest(EVP_sha256(), kMessage);
    OpenSsl::EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key.get(), nullptr));
    size_t length = 0;
    ASSERT_EQ(EVP_PKEY_sign_init(context.get()), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING), 1);
    // With a signature digest set, the given SHA-256 digest is signed inside its DigestInfo.
    ASSERT_EQ(EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()), 1);
    ASSERT_EQ(EVP_PKEY_sign(context.get(), nullptr, &length, digest.data(), digest.size()), 1);
    Bytes signature(length);
    ASSERT_EQ(EVP_PKEY_sign(context.get(), signature.data(), &length, digest.data(), digest.size()),
              1);

    Bytes otherDigest = digest;
    // One bit changed in the digest or in the signature gives a mismatch. A signature one byte
    // short is an invalid signature instead.
    otherDigest[5] ^= 0x01;
    Bytes flipped = signature;
    flipped[100] ^= 0x80;
    const Bytes shortened(signature.begin(), signature.end() - 1);
    const Bytes sha1 = qtest::Digest(EVP_sha1(), kMessage);

    struct Case {
        const char* what;
        Bytes certificate;
        DigestType type;
        Bytes digest;
        Bytes signature;
        KeyStoreStatus expected;
    };
    // A well-formed signature that fails to verify is a mismatch, even when a SHA1 digest meets a
    // SHA256 signature. A signature of the wrong length is an invalid signature. A digest whose
    // length does not fit its type, and bytes that are not a certificate, are invalid input.
    const Case cases[] = {
        {"matches", Pki("signer.der"), DigestType::SHA256, digest, signature,
         Platform::kStatusSuccess},
        {"other digest", Pki("signer.der"), DigestType::SHA256, otherDigest, signature,
         Platform::kStatusSignatureMismatch},
        {"damaged signature", Pki("signer.der"), DigestType::SHA256, digest, flipped,
         Platform::kStatusSignatureMismatch},
        {"other signer's certificate", Pki("recipient.der"), DigestType::SHA256, digest, signature,
         Platform::kStatusSignatureMismatch},
        {"digest of another type", Pki("signer.der"), DigestType::SHA1, sha1, signature,
         Platform::kStatusSignatureMismatch},
        {"signature of the wrong length", Pki("signer.der"), DigestType::SHA256, digest, shortened,
         Platform::kStatusSignatureInvalid},
        {"empty signature", Pki("signer.der"), DigestType::SHA256, digest, Bytes(),
         Platform::kStatusSignatureInvalid},
        {"digest of the wrong length", Pki("signer.der"), DigestType::SHA384, digest, signature,
         Platform::kStatusInvalidInput},
        {"not a certificate", ToBytes("junk"), DigestType::SHA256, digest, signature,
         Platform::kStatusInvalidInput},
        {"DSA certificate", Pki("dsa.der"), DigestType::SHA256, digest, signature,
         Platform::kStatusUnsupported},
    };
    auto store = Store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store.VerifyDigest(c.certificate, c.type, c.digest, c.signature), c.expected);
    }
    // The numeric values of both codes are pinned as well.
    EXPECT_EQ(static_cast<uint32_t>(Platform::kStatusSignatureMismatch), 0x8001094Au);
    EXPECT_EQ(static_cast<uint32_t>(Platform::kStatusSignatureInvalid), 0x8001094Bu);
}

// ---- Decrypting ----

TEST_F(KeyStoreTest, DecryptsAKeyThatOpenSslEncryptedToTheCertificate) {
    Put("personal", "recipient.p12");
    auto store = Store();
    const Bytes certificate = Pki("recipient.der");
    OpenSsl::EvpPkeyPtr publicKey = PublicKeyOf(certificate);
    const Bytes contentKey = RandomBytes(24);  // a Triple-DES key
    const Bytes cipher = RsaEncrypt(publicKey.get(), contentKey, RSA_PKCS1_PADDING);
    // PKCS#1 encryption to a 2048-bit key gives a 256-byte block.
    ASSERT_EQ(cipher.size(), 256u);

    Bytes plain;
    ASSERT_EQ(store.Decrypt(certificate, cipher, Platform::kPaddingPkcs1, plain),
              Platform::kStatusSuccess);
    EXPECT_EQ(plain, contentKey);

    // Without padding removal: the whole block 00 02 <non-zero padding> 00 <key>.
    Bytes block;
    ASSERT_EQ(store.Decrypt(certificate, cipher, Platform::kPaddingNone, block),
              Platform::kStatusSuccess);
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[1], 0x02);
    // The zero separator sits just before the 24 key bytes: 256 - 24 - 1 = 231.
    const size_t separator = block.size() - contentKey.size() - 1;
    // Bytes 2 to 230 are the random padding, none of them zero.
    EXPECT_TRUE(std::none_of(block.begin() + 2, block.begin() + separator,
                             [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(block[separator], 0x00);
    EXPECT_EQ(Bytes(block.begin() + separator + 1, block.end()), contentKey);
}

TEST_F(KeyStoreTest, RawDecryptionKeepsLeadingZeroBytes) {
    Put("personal", "recipient.pem");
    auto store = Store();
    const Bytes certificate = Pki("recipient.der");
    OpenSsl::EvpPkeyPtr publicKey = PublicKeyOf(certificate);
    Bytes block = RandomBytes(256);
    // The result must keep all 256 bytes, leading zeros included.
    block[0] = block[1] = block[2] = 0x00;  // smaller than any 2048-bit modulus
    const Bytes cipher = RsaEncrypt(publicKey.get(), block, RSA_NO_PADDING);
    ASSERT_EQ(cipher.size(), 256u);

    Bytes plain;
    ASSERT_EQ(store.Decrypt(certificate, cipher, Platform::kPaddingNone, plain),
              Platform::kStatusSuccess);
    EXPECT_EQ(plain, block);
}

TEST_F(KeyStoreTest, DecryptionFailuresGiveNothing) {
    Put("personal", "recipient.pem");
    Put("personal", "dsa.pem");
    auto store = Store();
    const Bytes recipient = Pki("recipient.der");
    OpenSsl::EvpPkeyPtr signerKey = PublicKeyOf(Pki("signer.der"));
    // Encrypted to the signer's key, so the recipient's private key cannot open it.
    const Bytes toSigner = RsaEncrypt(signerKey.get(), RandomBytes(24), RSA_PKCS1_PADDING);
    OpenSsl::EvpPkeyPtr recipientKey = PublicKeyOf(recipient);
    const Bytes good = RsaEncrypt(recipientKey.get(), RandomBytes(24), RSA_PKCS1_PADDING);
    // 257 bytes, one more than the modulus.
    Bytes tooLong = good;
    tooLong.push_back(0);

    struct Case {
        const char* what;
        Bytes certificate;
        Bytes cipher;
        unsigned int padding;
        KeyStoreStatus expected;
    };
    // Only kPaddingPkcs1 and kPaddingNone are accepted; codes 1 and 4 are invalid input.
    const Case cases[] = {
        {"encrypted to another key", recipient, toSigner, Platform::kPaddingPkcs1,
         Platform::kStatusCryptoFailure},
        {"longer than the modulus", recipient, tooLong, Platform::kPaddingPkcs1,
         Platform::kStatusCryptoFailure},
        {"longer than the modulus, raw", recipient, tooLong, Platform::kPaddingNone,
         Platform::kStatusCryptoFailure},
        {"empty", recipient, Bytes(), Platform::kPaddingPkcs1, Platform::kStatusInvalidInput},
        {"padding code 1", recipient, good, 1, Platform::kStatusInvalidInput},
        {"padding code 4 (OAEP in OpenSSL)", recipient, good, 4, Platform::kStatusInvalidInput},
        {"no private key", Pki("signer.der"), good, Platform::kPaddingPkcs1,
         Platform::kStatusItemNotFound},
        {"DSA key", Pki("dsa.der"), good, Platform::kPaddingPkcs1, Platform::kStatusUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pre-filled, so each case shows the output is cleared on failure.
        Bytes plain{9, 9};
        EXPECT_EQ(store.Decrypt(c.certificate, c.cipher, c.padding, plain), c.expected);
        EXPECT_TRUE(plain.empty());
    }
}

// ---- Digests ----

TEST(KeyStoreDigest, DigestOfDataInPiecesIsTheDigestOfTheWhole) {
    // Empty paths: digests need nothing from a key store.
    Platform::FileKeyStore store("", "");
    const Bytes data = ToBytes("Quorvex digests this text, fed in three pieces.");
    for (const DigestCase& c : kDigests) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Platform::Digest> digest = store.CreateDigest(c.type);
        ASSERT_NE(digest, nullptr);
        EXPECT_EQ(digest->Type(), c.type);
        // Fed in three pieces, one of them empty, the result must equal OpenSSL's one-shot digest.
        EXPECT_TRUE(digest->Update(data.data(), 1));
        EXPECT_TRUE(digest->Update(nullptr, 0));
        EXPECT_TRUE(digest->Update(data.data() + 1, data.size() - 1));
        const Bytes value = digest->Finish();
        EXPECT_EQ(value.size(), c.length);
        EXPECT_EQ(value, qtest::Digest(c.md(), data));

        // Finished: nothing more until Reset, which starts over.
        EXPECT_TRUE(digest->Finish().empty());
        // After Finish, a second Finish is empty and Update fails until Reset.
        EXPECT_FALSE(digest->Update(data.data(), data.size()));
        ASSERT_TRUE(digest->Reset());
        // Reset discards these 7 bytes, so the final value equals the earlier one.
        EXPECT_TRUE(digest->Update(data.data(), 7));
        ASSERT_TRUE(digest->Reset());
        EXPECT_TRUE(digest->Update(data.data(), data.size()));
        EXPECT_EQ(digest->Finish(), value);
    }
    // Type code 5 yields no digest object.
    EXPECT_EQ(store.CreateDigest(static_cast<DigestType>(5)), nullptr);
}

// ---- Status texts ----

TEST(KeyStoreStatusText, NamesEveryCodeOfTheLayer) {
    Platform::FileKeyStore store("", "");
    const KeyStoreStatus codes[] = {
        Platform::kStatusSuccess,
        Platform::kStatusItemNotFound,
        Platform::kStatusSignatureMismatch,
        Platform::kStatusSignatureInvalid,
        Platform::kStatusCertRevoked,
        Platform::kStatusInvalidInput,
        Platform::kStatusUnsupported,
        Platform::kStatusCryptoFailure,
        Platform::kStatusIoFailure,
        Platform::kStatusCrlNotBySigner,
        Platform::kStatusCertExpired,
        Platform::kStatusCertNotYetValid,
        Platform::kStatusIssuerNotFound,
        Platform::kStatusUntrustedRoot,
        Platform::kStatusCertSignatureInvalid,
        Platform::kStatusCertInvalid,
        Platform::kStatusCrlUnusable,
        Platform::kStatusTrustInternal,
        Platform::kStatusCertDistrusted,
    };
    std::set<std::string> texts;
    for (KeyStoreStatus code : codes) {
        const std::string text = store.StatusText(code);
        // Each known code has a text of its own; the generic "key store status" form is only for
        // unknown codes.
        EXPECT_EQ(text.find("key store status"), std::string::npos) << code;
        texts.insert(text);
    }
    // No two codes share a text.
    EXPECT_EQ(texts.size(), std::size(codes));
    EXPECT_EQ(store.StatusText(0x12345678), "key store status 0x12345678");
    // -1 is printed as its 32-bit unsigned value in upper-case hex.
    EXPECT_EQ(store.StatusText(-1), "key store status 0xFFFFFFFF");
}

}  // namespace

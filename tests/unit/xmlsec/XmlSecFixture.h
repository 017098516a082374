#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xsec/enc/XSECCryptoException.hpp>

#include "crypto/mac/CertificateMac.h"
#include "platform/KeyStoreFixture.h"
#include "platform/keystore/FileKeyStore.h"
#include "support/OpenSslHandles.h"
#include "xmlsec/XmlHandles.h"

namespace xtest {

using Platform::Bytes;

// Library text for the duration of a statement.
class XStr {
public:
    explicit XStr(const char* text) : text_(xercesc::XMLString::transcode(text)) {}
    ~XStr() { xercesc::XMLString::release(&text_); }
    XStr(const XStr&) = delete;
    XStr& operator=(const XStr&) = delete;
    const XMLCh* get() const { return text_; }

private:
    XMLCh* text_;
};

inline std::string Base64(const Bytes& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), data.data(),
                                       static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

// Base64 with or without line breaks.
inline Bytes Unbase64(const std::string& text) {
    OpenSsl::EvpEncodeCtxPtr ctx(EVP_ENCODE_CTX_new());
    Bytes out(text.size());
    int length = 0;
    int last = 0;
    EVP_DecodeInit(ctx.get());
    if (EVP_DecodeUpdate(ctx.get(), out.data(), &length,
                         reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int>(text.size())) < 0 ||
        EVP_DecodeFinal(ctx.get(), out.data() + length, &last) < 0) {
        return Bytes();
    }
    out.resize(static_cast<size_t>(length + last));
    return out;
}

// The big-endian bytes of one of the key's numbers, base64 as an RSAKeyValue carries it.
inline std::string KeyNumber(EVP_PKEY* key, const char* name) {
    BIGNUM* number = nullptr;
    EVP_PKEY_get_bn_param(key, name, &number);
    const OpenSsl::BignumPtr owned(number);
    Bytes bytes(static_cast<size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, bytes.data());
    return Base64(bytes);
}

using qtest::Digest;

// How a key is wrapped for a recipient: the padding, and for OAEP the digests and the label.
struct Wrapping {
    int padding;             // RSA_PKCS1_PADDING or RSA_PKCS1_OAEP_PADDING
    const EVP_MD* (*md)();   // OAEP digest
    const EVP_MD* (*mgf)();  // MGF1 digest
    std::string label;
};

// Encrypts (public key) or decrypts (private key) with OpenSSL alone; empty on failure.
inline Bytes OpenSslCipher(EVP_PKEY* key, bool encrypt, const Wrapping& wrapping, const Bytes& in) {
    OpenSsl::EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (!ctx ||
        (encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), wrapping.padding) <= 0) {
        return Bytes();
    }
    if (wrapping.padding == RSA_PKCS1_OAEP_PADDING) {
        if (EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), wrapping.md()) <= 0 ||
            EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), wrapping.mgf()) <= 0) {
            return Bytes();
        }
        if (!wrapping.label.empty()) {
            // The context takes the label.
            void* label = OPENSSL_memdup(wrapping.label.data(), wrapping.label.size());
            if (EVP_PKEY_CTX_set0_rsa_oaep_label(ctx.get(), label,
                                                 static_cast<int>(wrapping.label.size())) <= 0) {
                OPENSSL_free(label);
                return Bytes();
            }
        }
    }
    size_t length = 0;
    auto run = [&](unsigned char* out) {
        return encrypt ? EVP_PKEY_encrypt(ctx.get(), out, &length, in.data(), in.size())
                       : EVP_PKEY_decrypt(ctx.get(), out, &length, in.data(), in.size());
    };
    if (run(nullptr) <= 0) return Bytes();
    Bytes out(length);
    if (run(out.data()) <= 0) return Bytes();
    out.resize(length);
    return out;
}

// Expects `call` to raise the library's RSA error with exactly `text`.
template <typename Call>
void ExpectCryptoException(Call call, XSECCryptoException::XSECCryptoExceptionType type,
                           const std::string& text) {
    try {
        call();
        ADD_FAILURE() << "no exception; expected \"" << text << "\"";
    } catch (const XSECCryptoException& e) {
        EXPECT_EQ(e.getType(), type);
        EXPECT_EQ(std::string(e.getMsg()), text);
    }
}

// A key store of the test authority with the identities signer, recipient and dsa.
class KeyStoreKeysTest : public qtest::KeyStoreTest {
protected:
    void SetUp() override {
        qtest::KeyStoreTest::SetUp();
        if (HasFatalFailure()) return;
        Put("personal", "signer.pem");
        Put("personal", "recipient.pem");
        Put("personal", "dsa.pem");
        store_ = std::make_shared<Platform::FileKeyStore>(Dir().string(), "");
    }

    // The authority's certificate `name` with its private key in the store.
    std::unique_ptr<Crypto::CertificateMac> Identity(const std::string& name) const {
        auto certificate = std::make_unique<Crypto::CertificateMac>(
            Crypto::KeyStoreIdentityRef{store_, qtest::Pki(name + ".der")});
        EXPECT_TRUE(certificate->HasPrivateKey()) << name;
        return certificate;
    }

    // The authority's certificate `name` without its private key.
    std::unique_ptr<Crypto::CertificateMac> PublicOnly(const std::string& name) const {
        const Bytes der = qtest::Pki(name + ".der");
        auto certificate =
            std::make_unique<Crypto::CertificateMac>(der.data(), der.size(), emptyStore_);
        EXPECT_FALSE(certificate->HasPrivateKey()) << name;
        return certificate;
    }

    static OpenSsl::EvpPkeyPtr PublicKey(const std::string& name) {
        qtest::X509Ptr certificate = qtest::ParseDer(qtest::Pki(name + ".der"));
        return OpenSsl::EvpPkeyPtr(certificate ? X509_get_pubkey(certificate.get()) : nullptr);
    }

    static OpenSsl::EvpPkeyPtr PrivateKey(const std::string& name) {
        const std::string path = (qtest::PkiDir() / (name + ".key")).string();
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), std::fclose);
        return OpenSsl::EvpPkeyPtr(file ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr)
                                        : nullptr);
    }

    std::shared_ptr<Platform::KeyStore> store_;
    // A store without any files: certificates over it hold no private key.
    std::shared_ptr<Platform::KeyStore> emptyStore_ =
        std::make_shared<Platform::FileKeyStore>("/nonexistent/quorvex-empty-store", "");
};

// The document as the serialiser writes it.
inline std::string Serialise(xercesc::DOMDocument* doc) {
    const XStr ls("LS");
    xercesc::DOMImplementation* impl =
        xercesc::DOMImplementationRegistry::getDOMImplementation(ls.get());
    XmlHandles::Ptr<xercesc::DOMLSSerializer> serializer(impl->createLSSerializer());
    XmlHandles::Ptr<xercesc::DOMLSOutput> output(impl->createLSOutput());
    xercesc::MemBufFormatTarget target;
    output->setByteStream(&target);
    serializer->write(doc, output.get());
    return std::string(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
}

}  // namespace xtest

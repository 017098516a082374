/*
 * Round-trips a fixed content key through XML Encryption key transport. The library's cipher wraps
 * the key to the recipient's public-only certificate through MacKeyRSA and serialises the
 * EncryptedKey into a small document. The text is then reparsed, and a second cipher unwraps it
 * with the recipient's identity from the key store. The test passes only when the unwrapped bytes
 * equal the original; it runs once for each TransportCase, covering PKCS#1 v1.5 and the two OAEP
 * forms, with and without OAEP parameters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/framework/XSECProvider.hpp>
#include <xsec/xenc/XENCCipher.hpp>
#include <xsec/xenc/XENCEncryptedKey.hpp>

#include "xmlsec/MacKeyRSA.h"
#include "xmlsec/XmlHandles.h"
#include "xmlsec/XmlSecFixture.h"

namespace {

using xercesc::DOMDocument;
using xtest::Bytes;
using xtest::Serialise;
using xtest::XStr;

// A 24-byte key that the test compares byte for byte after unwrapping.
const Bytes kContentKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98,
                           0x76, 0x54, 0x32, 0x10, 0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78};

// Returns the parser rather than the document because the parser owns the document; callers take
// getDocument() and keep the parser alive as long as they use it.
std::unique_ptr<xercesc::XercesDOMParser> Parse(const std::string& xml) {
    auto parser = std::make_unique<xercesc::XercesDOMParser>();
    parser->setDoNamespaces(true);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(),
                                      "quorvex-test");
    parser->parse(source);
    return parser;
}

// Key transport as the encryption engine writes it, and as documents of others carry it.
struct TransportCase {
    const char* name;
    const XMLCh* const* algorithm;
    const XMLCh* const* mgf;  // null: not named
    // Passed to encryptKey as the OAEP parameters; an empty string sends a null pointer and a
    // length of zero.
    std::string params;
};

void PrintTo(const TransportCase& c, std::ostream* out) { *out << c.name; }

// OaepMgf1p is tried both with and without parameters, and only Oaep11Mgf1Sha256 names its mask
// generation function explicitly.
const TransportCase kTransports[] = {
    {"Rsa15", &DSIGConstants::s_unicodeStrURIRSA_1_5, nullptr, ""},
    {"OaepMgf1p", &DSIGConstants::s_unicodeStrURIRSA_OAEP_MGFP1, nullptr, ""},
    {"OaepMgf1pParams", &DSIGConstants::s_unicodeStrURIRSA_OAEP_MGFP1, nullptr, "Quorvex"},
    {"Oaep11Mgf1Sha256", &DSIGConstants::s_unicodeStrURIRSA_OAEP,
     &DSIGConstants::s_unicodeStrURIMGF1_SHA256, ""},
};

// Adds nothing to the key-store fixture; the parameter selects the transport.
class XmlEncTest : public xtest::KeyStoreKeysTest,
                   public ::testing::WithParamInterface<TransportCase> {};

// The library wraps a content key to the recipient's certificate and unwraps it with the
// private key in the store, both through MacKeyRSA.
TEST_P(XmlEncTest, EncryptedKeyRoundTrip) {
    const TransportCase& c = GetParam();
    // Wrapping needs only the public key, while unwrapping below needs the private key held in the
    // store, so the same recipient certificate is loaded in both forms.
    std::unique_ptr<Crypto::CertificateMac> recipient = PublicOnly("recipient");
    std::unique_ptr<Crypto::CertificateMac> identity = Identity("recipient");

    std::string xml;
    {
        auto parser = Parse("<Keys xmlns=\"urn:quorvex:test\"/>");
        DOMDocument* doc = parser->getDocument();
        ASSERT_NE(doc, nullptr);
        XSECProvider provider;
        // cipher is declared after provider, so it is released to the provider before the provider
        // is destroyed.
        XmlHandles::CipherPtr cipher(provider.newCipher(doc), XmlHandles::ReleaseCipher{&provider});
        // The cipher takes the KEK; recipient must outlive the cipher because MacKeyRSA uses it.
        cipher->setKEK(new MacKeyRSA(recipient.get()));
        // A mutable copy is made because encryptKey takes non-const parameter bytes.
        std::string params = c.params;
        std::unique_ptr<XENCEncryptedKey> key(cipher->encryptKey(
            kContentKey.data(), static_cast<unsigned int>(kContentKey.size()), *c.algorithm,
            c.mgf ? *c.mgf : nullptr,
            params.empty() ? nullptr : reinterpret_cast<unsigned char*>(&params[0]),
            static_cast<unsigned int>(params.size())));
        ASSERT_NE(key, nullptr);
        // The EncryptedKey element is appended as the root's only child, which the decryption step
        // relies on when it reads getFirstChild().
        doc->getDocumentElement()->appendChild(key->getElement());
        // The document is serialised inside the block, so the first parser, cipher and provider
        // are all gone before decryption starts.
        xml = Serialise(doc);
    }
    ASSERT_NE(xml.find("EncryptedKey"), std::string::npos) << xml;

    // Decryption sees only what serialisation wrote, not the in-memory objects left over from
    // encryption.
    auto parser = Parse(xml);
    DOMDocument* doc = parser->getDocument();
    ASSERT_NE(doc, nullptr);
    XSECProvider provider;
    XmlHandles::CipherPtr cipher(provider.newCipher(doc), XmlHandles::ReleaseCipher{&provider});
    cipher->setKEK(new MacKeyRSA(identity.get()));
    auto* node = static_cast<xercesc::DOMElement*>(doc->getDocumentElement()->getFirstChild());
    ASSERT_NE(node, nullptr);
    // 256 bytes hold the unwrapped key with room to spare; decryptKey returns the number of bytes
    // it wrote.
    XMLByte raw[256] = {};
    const int length = cipher->decryptKey(node, raw, sizeof raw);
    // Checking the length first keeps Bytes from being built with a non-positive length.
    ASSERT_GT(length, 0);
    EXPECT_EQ(Bytes(raw, raw + length), kContentKey);
}

INSTANTIATE_TEST_SUITE_P(Transports, XmlEncTest, ::testing::ValuesIn(kTransports),
                         [](const ::testing::TestParamInfo<TransportCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

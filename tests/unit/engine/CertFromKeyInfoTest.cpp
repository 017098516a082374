// The certificate a KeyInfo names, found in a key store of the test authority: each form,
// the order in which several are tried, and KeyInfo content that finds nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>

#include "crypto/CertFixture.h"
#include "crypto/mac/CertificateMac.h"
#include "engine/CertFromKeyInfo.h"
#include "engine/LimitedDOMParser.h"
#include "engine/MyCertificateManager.h"
#include "engine/QvexKeyInfo.h"
#include "engine/QvexRecords.h"
#include "engine/SignatureFixture.h"
#include "support/ScopedEnv.h"

namespace {

using sigtest::CertFacts;
using std::string;

// KeyInfo content written as other signers write it.
string Tag(const string& name, const string& content) {
    // Content is inserted without escaping, so cases can write broken or hostile text exactly as
    // it should appear.
    return "<ds:" + name + ">" + content + "</ds:" + name + ">";
}
string Certificate(const string& base64) { return Tag("X509Data", Tag("X509Certificate", base64)); }
string IssuerSerial(const string& issuer, const string& serial) {
    return Tag("X509Data", Tag("X509IssuerSerial",
                               Tag("X509IssuerName", issuer) + Tag("X509SerialNumber", serial)));
}
// Uses the issuer DN and the decimal serial of the loaded facts.
string IssuerSerial(const CertFacts& f) { return IssuerSerial(f.issuerDN, f.serialDecimal); }
string Ski(const CertFacts& f) { return Tag("X509Data", Tag("X509SKI", f.skiBase64)); }
string SubjectName(const CertFacts& f) {
    return Tag("X509Data", Tag("X509SubjectName", f.subjectDN));
}
string RsaKeyValue(const string& modulus, const string& exponent) {
    return Tag("KeyValue", Tag("RSAKeyValue", Tag("Modulus", modulus) + Tag("Exponent", exponent)));
}
// P, Q and G come from the certificate, and Y is the caller's, so a case can pair the real
// parameters with another Y.
string DsaKeyValue(const CertFacts& f, const string& y) {
    return Tag("KeyValue", Tag("DSAKeyValue", Tag("P", f.pBase64) + Tag("Q", f.qBase64) +
                                                  Tag("G", f.gBase64) + Tag("Y", y)));
}
// The namespace is declared on KeyInfo so the ds: prefixes resolve to XML-DSig. Every document
// given to etest::Parsed here starts with "XML:", hand-written ones included.
string KeyInfo(const string& content) {
    return "XML:<ds:KeyInfo xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">" + content +
           "</ds:KeyInfo>";
}

class CertFromKeyInfoTest : public qtest::CertTest {
protected:
    void SetUp() override {
        CertTest::SetUp();
        // After a fatal failure in the base setup there is no folder to put certificates in.
        if (HasFatalFailure()) return;
        // The user's own certificates; user2 is someone else.
        for (const char* name : {"signer", "recipient", "dsa", "acme", "ziga", "multi"}) {
            Put("personal", string(name) + ".pem");
        }
        // Held in a unique_ptr so TearDown can remove the variable before the base teardown.
        env_ = std::make_unique<qtest::ScopedEnv>(
            qtest::ScopedEnv::Values{{"QUORVEX_KEYSTORE", Dir().string()}});
        for (const char* name : {"signer", "recipient", "user2", "dsa", "intermediate", "root"}) {
            facts_[name] = sigtest::Facts(name);
        }
    }
    void TearDown() override {
        // Reverse order of SetUp.
        env_.reset();
        CertTest::TearDown();
    }

    // The subject DN of what getCertFromKeyInfo finds in `document`'s element, "" for
    // nothing, and whether the key store holds its private key.
    struct Found {
        string subjectDN;
        // True only when the key store holds the certificate's private key.
        bool own = false;
    };
    // The second argument is always false here. A parse failure fails the test itself and returns
    // an empty Found, so the case reports "" instead of stopping.
    static Found Resolve(const string& document, bool storeOnly) {
        etest::Parsed parsed(document);
        EXPECT_TRUE(parsed.ok) << document;
        if (!parsed.ok) return {};
        std::unique_ptr<Crypto::CertificateMac> found =
            getCertFromKeyInfo(parsed.root(), false, storeOnly);
        // Null means nothing was found.
        if (!found) return {};
        return {found->SubjectDN(), found->HasPrivateKey()};
    }

    // Uses the facts loaded in SetUp; operator[] would add an empty entry for any other name.
    const CertFacts& F(const string& name) { return facts_[name]; }

    std::unique_ptr<qtest::ScopedEnv> env_;
    std::map<string, CertFacts> facts_;
};

TEST_F(CertFromKeyInfoTest, EachFormAndTheOrderOfSearch) {
    const CertFacts& signer = F("signer");
    const CertFacts& recipient = F("recipient");
    const CertFacts& user2 = F("user2");
    const CertFacts& dsa = F("dsa");
    // Traced rules: with storeOnly a certificate outside the store is never returned, a carried
    // certificate is ignored in favour of issuer-serial, and a DSA key finds nothing. A carried
    // certificate comes before issuer-serial, a key value before issuer-serial, and issuer-serial
    // and SKI before subject name. Base64 split over lines and blanks around the serial still
    // match. In a chain the certificate that issued none of the others wins, whatever its
    // position. Unrelated certificates give the first, and a broken form does not stop the later
    // ones.
    const struct {
        const char* name;
        string content;
        bool storeOnly;
        string found;  // subject DN, "" for nothing
        bool own;      // found in the store, with its private key
    } cases[] = {
        // One form each.
        {"own certificate", Certificate(signer.derBase64), true, signer.subjectDN, true},
        {"foreign certificate, verifying", Certificate(user2.derBase64), false, user2.subjectDN,
         false},
        {"foreign certificate, store only", Certificate(user2.derBase64), true, "", false},
        {"certificate in lines",
         Certificate("\n" + signer.derBase64.substr(0, 64) + "\n  " + signer.derBase64.substr(64) +
                     "\n"),
         true, signer.subjectDN, true},
        {"own RSA key", RsaKeyValue(recipient.modulusBase64, recipient.exponentBase64), true,
         recipient.subjectDN, true},
        {"modulus with a leading zero byte",
         RsaKeyValue(sigtest::Base64([&] {
                         // Puts a zero byte in front of the signer's modulus; the case still
                         // expects the signer, so a leading zero does not change the key it
                         // matches.
                         qtest::Bytes bytes{0};
                         qtest::Bytes modulus;
                         Crypto::Certificate::Base64ToByteBuffer(signer.modulusBase64, modulus);
                         bytes.insert(bytes.end(), modulus.begin(), modulus.end());
                         return bytes;
                     }()),
                     signer.exponentBase64),
         true, signer.subjectDN, true},
        {"foreign RSA key", RsaKeyValue(user2.modulusBase64, user2.exponentBase64), false, "",
         false},
        {"own DSA key", DsaKeyValue(dsa, dsa.yBase64), false, dsa.subjectDN, true},
        {"DSA key not for decryption", DsaKeyValue(dsa, dsa.yBase64), true, "", false},
        {"DSA parameters with another Y", DsaKeyValue(dsa, dsa.gBase64), false, "", false},
        {"own issuer and serial", IssuerSerial(signer), true, signer.subjectDN, true},
        {"serial between blanks",
         IssuerSerial(signer.issuerDN, "\n  " + signer.serialDecimal + " "), true, signer.subjectDN,
         true},
        {"foreign issuer and serial", IssuerSerial(user2), false, "", false},
        {"own SKI", Ski(recipient), true, recipient.subjectDN, true},
        {"foreign SKI", Ski(user2), false, "", false},
        {"own subject name", SubjectName(signer), true, signer.subjectDN, true},
        {"foreign subject name", SubjectName(user2), false, "", false},
        // Several forms: the first that finds a certificate wins.
        {"issuer-serial before subject", IssuerSerial(signer) + SubjectName(recipient), true,
         signer.subjectDN, true},
        {"subject when issuer-serial fails", IssuerSerial(user2) + SubjectName(signer), true,
         signer.subjectDN, true},
        {"carried certificate first", IssuerSerial(signer) + Certificate(user2.derBase64), false,
         user2.subjectDN, false},
        {"carried certificate ignored for decryption",
         IssuerSerial(signer) + Certificate(user2.derBase64), true, signer.subjectDN, true},
        {"key value before issuer-serial",
         IssuerSerial(signer) + RsaKeyValue(recipient.modulusBase64, recipient.exponentBase64),
         true, recipient.subjectDN, true},
        {"SKI before subject", SubjectName(signer) + Ski(recipient), true, recipient.subjectDN,
         true},
        // A chain: the certificate that issued none of the others, in whatever order.
        {"chain, root first",
         Certificate(F("root").derBase64) + Certificate(F("intermediate").derBase64) +
             Certificate(user2.derBase64),
         false, user2.subjectDN, false},
        {"chain in one X509Data, signer in the middle",
         Tag("X509Data", Tag("X509Certificate", F("intermediate").derBase64) +
                             Tag("X509Certificate", signer.derBase64) +
                             Tag("X509Certificate", F("root").derBase64)),
         true, signer.subjectDN, true},
        {"a self-signed certificate twice",
         Certificate(F("root").derBase64) + Certificate(F("root").derBase64), false,
         F("root").subjectDN, false},
        {"unrelated certificates: the first",
         Certificate(recipient.derBase64) + Certificate(user2.derBase64), false,
         recipient.subjectDN, true},
        {"a broken form does not stop the others",
         Certificate("%%%%") + IssuerSerial(signer.issuerDN, "12ab") + Ski(recipient), false,
         recipient.subjectDN, true},
    };
    // Each case is wrapped in KeyInfo and resolved with its own storeOnly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Found found = Resolve(KeyInfo(c.content), c.storeOnly);
        EXPECT_EQ(found.subjectDN, c.found);
        EXPECT_EQ(found.own, c.own);
    }
}

// Of several certificates that issued none of the others, the one whose key verifies the
// signature is the signer; when none does, the first.
TEST_F(CertFromKeyInfoTest, UnrelatedCertificatesTheOneThatVerifies) {
    // Neither user2 nor recipient issued the other, so both are candidates, in document order.
    etest::Parsed parsed(
        KeyInfo(Certificate(F("user2").derBase64) + Certificate(F("recipient").derBase64)));
    ASSERT_TRUE(parsed.ok);
    std::vector<string> asked;
    const string wanted = F("recipient").subjectDN;
    std::unique_ptr<Crypto::CertificateMac> found =
        getCertFromKeyInfo(parsed.root(), false, false, [&](Crypto::CertificateMac& c) {
            asked.push_back(c.SubjectDN());
            return c.SubjectDN() == wanted;
        });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->SubjectDN(), wanted);
    // user2 was asked first and rejected before recipient was accepted.
    EXPECT_EQ(asked, (std::vector<string>{F("user2").subjectDN, wanted}));
    // When the callback rejects every candidate, the first is still returned.
    found = getCertFromKeyInfo(parsed.root(), false, false,
                               [](Crypto::CertificateMac&) { return false; });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->SubjectDN(), F("user2").subjectDN);
}

// Names with characters the signature library escapes (a comma inside a value, OpenSSL's
// hex escapes of UTF-8 letters, a multi-valued RDN) are found again from what the KeyInfo
// writer wrote.
TEST_F(CertFromKeyInfoTest, EscapedNamesWrittenByTheWriterAreFound) {
    for (const char* name : {"acme", "ziga", "multi", "signer"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<Crypto::CertificateMac> certificate = FromDer(name);
        string xml;
        {
            // The signature object lives only in this block; the serialised text outlives it.
            sigtest::EnvelopedSignature signature;
            ASSERT_TRUE(QvexKeyInfo::includeInKeyInfoSig(certificate.get(), signature.get(),
                                                         QVEX_OPTION_KEYINFO_SUBJECT_NAME, "Id"));
            xml = etest::Serialise(signature.doc());
        }
        // The written XML is parsed again, so the lookup works only from the text.
        etest::Parsed parsed("XML:" + xml);
        ASSERT_TRUE(parsed.ok);
        std::unique_ptr<Crypto::CertificateMac> found =
            getCertFromKeyInfo(sigtest::FindDsig(parsed.doc(), "KeyInfo"), false, true);
        ASSERT_NE(found, nullptr) << xml;
        // Equal hashes show it is the same certificate, not just one with an equal name.
        EXPECT_EQ(found->Hash(), certificate->Hash());
    }
}

// Content that names no certificate, including hostile content, finds nothing and
// raises nothing.
TEST_F(CertFromKeyInfoTest, NothingFound) {
    const CertFacts& signer = F("signer");
    // As deep as the parser lets any document be (KeyInfo is the first level).
    string deep;
    // Counting from 1 leaves room for KeyInfo as the first level, so the deepest <a> sits exactly
    // at the limit. One more level would make parsed.ok false, and Resolve would fail the test
    // before the lookup ran.
    for (std::size_t i = 1; i < kMaxElementDepth; ++i) deep += "<a>";
    for (std::size_t i = 1; i < kMaxElementDepth; ++i) deep += "</a>";
    // Valid content in no namespace or another namespace also finds nothing, so only XML-DSig
    // elements are read.
    const struct {
        const char* name;
        string document;
    } cases[] = {
        {"empty KeyInfo", KeyInfo("")},
        {"key name only", KeyInfo(Tag("KeyName", "Quorvex Signer"))},
        {"not base64", KeyInfo(Certificate("%%%% ****"))},
        {"bytes that are no certificate", KeyInfo(Certificate("aGVsbG8gd29ybGQ="))},
        {"truncated certificate", KeyInfo(Certificate(signer.derBase64.substr(0, 400)))},
        {"modulus without exponent",
         KeyInfo(Tag("KeyValue", Tag("RSAKeyValue", Tag("Modulus", signer.modulusBase64))))},
        {"serial with letters", KeyInfo(IssuerSerial(signer.issuerDN, "8192x"))},
        {"serial of 5000 digits", KeyInfo(IssuerSerial(signer.issuerDN, string(5000, '9')))},
        {"issuer without serial",
         KeyInfo(Tag("X509Data", Tag("X509IssuerSerial", Tag("X509IssuerName", signer.issuerDN))))},
        {"invalid name escape", KeyInfo(IssuerSerial("CN=Quorvex\\q", signer.serialDecimal))},
        {"name ending in a backslash", KeyInfo(Tag("X509Data", Tag("X509SubjectName", "CN=x\\")))},
        {"empty SKI", KeyInfo(Tag("X509Data", Tag("X509SKI", "")))},
        {"no namespace", "XML:<KeyInfo><X509Data><X509Certificate>" + signer.derBase64 +
                             "</X509Certificate></X509Data></KeyInfo>"},
        {"another namespace",
         "XML:<k:KeyInfo xmlns:k=\"urn:other\"><k:X509Data><k:X509SubjectName>" + signer.subjectDN +
             "</k:X509SubjectName></k:X509Data></k:KeyInfo>"},
        {"deep nesting", KeyInfo(deep)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each document must find nothing with either storeOnly value.
        for (bool storeOnly : {false, true}) {
            EXPECT_EQ(Resolve(c.document, storeOnly).subjectDN, "");
        }
    }
    // A null element gives null.
    EXPECT_EQ(getCertFromKeyInfo(nullptr, false, false), nullptr);
}

TEST_F(CertFromKeyInfoTest, KeyOfTheLibraryForRsaCertificatesOnly) {
    std::unique_ptr<Crypto::CertificateMac> identity = Identity("signer");
    std::unique_ptr<Crypto::CertificateMac> publicOnly = FromDer("signer");
    std::unique_ptr<Crypto::CertificateMac> dsa = FromDer("dsa");
    const qtest::Bytes ecDer = qtest::MakeEcCertificate();
    // An EC certificate built from generated DER, on the stack, with the fixture's shared store.
    Crypto::CertificateMac ec(ecDer.data(), ecDer.size(), Shared());
    // Only RSA certificates give a key: KEY_RSA_PAIR with the private key and KEY_RSA_PUBLIC from
    // DER alone. Null, DSA and EC give none, so their type values are never compared.
    const struct {
        const char* name;
        Crypto::Certificate* certificate;
        bool key;
        XSECCryptoKey::KeyType type;
    } cases[] = {
        {"null", nullptr, false, XSECCryptoKey::KEY_NONE},
        {"with private key", identity.get(), true, XSECCryptoKey::KEY_RSA_PAIR},
        {"public only", publicOnly.get(), true, XSECCryptoKey::KEY_RSA_PUBLIC},
        {"DSA", dsa.get(), false, XSECCryptoKey::KEY_NONE},
        {"EC", &ec, false, XSECCryptoKey::KEY_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MacKeyRSA> key = getXSECKeyFromCert(c.certificate);
        // ASSERT ends the test on a mismatch, so getKeyType is only called on a key that exists.
        ASSERT_EQ(key != nullptr, c.key);
        if (key) {
            EXPECT_EQ(key->getKeyType(), c.type);
        }
    }
}

// The manager owns what it keeps (the sanitizer build sees leaks and double frees) and
// says so in the log when it lets go.
TEST_F(CertFromKeyInfoTest, CertificateManagerReleasesAndLogs) {
    char destructor[96];
    {
        MyCertificateManager manager;
        // The expected line contains this manager's address, so only its own destructor line
        // matches.
        std::snprintf(destructor, sizeof destructor,
                      "] ~MyCertificateManager: *** Destructor, object %p\n",
                      static_cast<void*>(&manager));
        // An empty pointer is not kept, and Add returns null.
        EXPECT_EQ(manager.Add(nullptr), nullptr);
        std::unique_ptr<Crypto::CertificateMac> kept =
            getCertFromKeyInfo(nullptr, false, false);  // null: nothing to keep
        EXPECT_EQ(manager.Add(std::move(kept)), nullptr);
        // Add takes ownership and returns a pointer that stays valid while the manager lives.
        Crypto::CertificateMac* signer = manager.Add(FromDer("signer"));
        ASSERT_NE(signer, nullptr);
        EXPECT_EQ(signer->Subject(), "Quorvex Signer");
        // A second kept certificate, so the destructor releases more than one.
        manager.Add(FromDer("recipient"));
    }
    const string log = Log();
    // The "cleared up" line is searched from the destructor line onward, so it must come after it.
    const size_t first = log.find(destructor);
    ASSERT_NE(first, string::npos) << log;
    EXPECT_NE(log.find("] ~MyCertificateManager: MyCertificateManager cleared up\n", first),
              string::npos)
        << log;
}

}  // namespace

#pragma once

// Signatures of the library over a small invoice for the KeyInfo and XAdES tests: the
// certificate facts OpenSSL reads from the test authority, a signature made and checked by
// the library with MacKeyRSA, and xmlsec1 as an independent verifier.

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/wait.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/framework/XSECProvider.hpp>

#include "crypto/CertFixture.h"
#include "crypto/Certificate.h"
#include "engine/XmlTestUtil.h"
#include "platform/KeyStoreFixture.h"
#include "support/OpenSslHandles.h"
#include "xmlsec/MacKeyRSA.h"

namespace sigtest {

using qtest::Bytes;

constexpr char kInvoice[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Invoice xmlns=\"urn:quorvex:test\"><Amount currency=\"EUR\">125.40</Amount>"
    "<Payee>Acme, Inc.</Payee></Invoice>";

inline std::string Base64(const Bytes& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), data.data(),
                                       static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// `text` without white space (base64 in lines, pretty-printed texts).
inline std::string NoSpace(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    }
    return out;
}

// What OpenSSL reads from a certificate of the test authority.
struct CertFacts {
    std::string derBase64;
    std::string sha1Base64;
    std::string subjectDN;  // RFC 2253
    std::string issuerDN;
    std::string serialDecimal;
    std::string skiBase64;
    std::string modulusBase64;  // RSA keys only
    std::string exponentBase64;
    std::string pBase64;  // DSA keys only
    std::string qBase64;
    std::string gBase64;
    std::string yBase64;
};

inline std::string NameText(const X509_NAME* name) {
    OpenSsl::BioPtr bio(BIO_new(BIO_s_mem()));
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

inline std::string KeyNumber(const EVP_PKEY* key, const char* name) {
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1) return std::string();
    Bytes bytes(static_cast<std::size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, bytes.data());
    BN_free(number);
    return Base64(bytes);
}

inline CertFacts Facts(const std::string& name) {
    CertFacts facts;
    const Bytes der = qtest::Pki(name + ".der");
    qtest::X509Ptr x509 = qtest::ParseDer(der);
    if (!x509) {
        ADD_FAILURE() << "no certificate " << name;
        return facts;
    }
    facts.derBase64 = Base64(der);
    facts.sha1Base64 = Base64(qtest::Digest(EVP_sha1(), der));
    facts.subjectDN = NameText(X509_get_subject_name(x509.get()));
    facts.issuerDN = NameText(X509_get_issuer_name(x509.get()));
    BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x509.get()), nullptr);
    char* decimal = BN_bn2dec(serial);
    facts.serialDecimal = decimal;
    OPENSSL_free(decimal);
    BN_free(serial);
    if (const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x509.get())) {
        facts.skiBase64 = Base64(Bytes(ski->data, ski->data + ski->length));
    }
    const EVP_PKEY* key = X509_get0_pubkey(x509.get());
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
        facts.modulusBase64 = KeyNumber(key, OSSL_PKEY_PARAM_RSA_N);
        facts.exponentBase64 = KeyNumber(key, OSSL_PKEY_PARAM_RSA_E);
    } else if (EVP_PKEY_get_base_id(key) == EVP_PKEY_DSA) {
        facts.pBase64 = KeyNumber(key, OSSL_PKEY_PARAM_FFC_P);
        facts.qBase64 = KeyNumber(key, OSSL_PKEY_PARAM_FFC_Q);
        facts.gBase64 = KeyNumber(key, OSSL_PKEY_PARAM_FFC_G);
        facts.yBase64 = KeyNumber(key, OSSL_PKEY_PARAM_PUB_KEY);
    }
    return facts;
}

// A signature of the library, released through its provider.
using etest::Signature;

// The invoice parsed as the engine parses inputs, with a blank signature of the library
// appended to its root: C14N 1.0, RSA-SHA256 and one reference to the whole document with
// the enveloped-signature and C14N transforms (the enveloped shape of the sign operation).
class EnvelopedSignature {
public:
    // `prefix`: the XML-DSig prefix; "" writes the namespace as default namespace.
    explicit EnvelopedSignature(const std::string& prefix = "ds")
        : parsed_(std::string("XML:") + kInvoice) {
        EXPECT_TRUE(parsed_.ok);
        signature_->setDSIGNSPrefix(etest::Xml(prefix).c_str());
        element_ =
            signature_->createBlankSignature(parsed_.doc(), DSIGConstants::s_unicodeStrURIC14N_NOC,
                                             DSIGConstants::s_unicodeStrURIRSA_SHA256);
        parsed_.root()->appendChild(element_);
        DSIGReference* reference = signature_->createReference(
            etest::Xml("").c_str(), DSIGConstants::s_unicodeStrURISHA256);
        reference->appendEnvelopedSignatureTransform();
        reference->appendCanonicalizationTransform(DSIGConstants::s_unicodeStrURIC14N_NOC);
    }

    DSIGSignature* operator->() const { return signature_.get(); }
    DSIGSignature* get() const { return signature_.get(); }
    xercesc::DOMDocument* doc() const { return parsed_.doc(); }
    xercesc::DOMElement* element() const { return element_; }

    // Signs through MacKeyRSA over `signer` (borrowed; its private key in the key store),
    // resolving "#" references by `idNames`, and returns the serialised document.
    std::string Sign(Crypto::Certificate* signer,
                     const std::vector<std::string>& idNames = {"Id"}) {
        for (const std::string& name : idNames) {
            signature_->registerIdAttributeName(etest::Xml(name).c_str());
        }
        signature_->setIdByAttributeName(true);
        signature_->setSigningKey(new MacKeyRSA(signer));
        signature_->sign();
        return etest::Serialise(parsed_.doc());
    }

private:
    etest::Parsed parsed_;
    Signature signature_;
    xercesc::DOMElement* element_ = nullptr;
};

// Verifies the first signature of the parsed document with a key over `certificate`
// (borrowed; its public numbers), resolving "#" references by `idNames`.
inline bool VerifyParsed(const etest::Parsed& parsed, Crypto::Certificate* certificate,
                         const std::vector<std::string>& idNames = {"Id"}) {
    xercesc::DOMElement* element = etest::FindSignatureElement(parsed.doc());
    if (element == nullptr) return false;
    Signature signature(parsed.doc(), element);
    for (const std::string& name : idNames) {
        signature->registerIdAttributeName(etest::Xml(name).c_str());
    }
    signature->setIdByAttributeName(true);
    signature->load();
    signature->setSigningKey(new MacKeyRSA(certificate));
    return signature->verify();
}

inline bool Verify(const std::string& xml, Crypto::Certificate* certificate,
                   const std::vector<std::string>& idNames = {"Id"}) {
    etest::Parsed parsed("XML:" + xml);
    EXPECT_TRUE(parsed.ok) << xml;
    return parsed.ok && VerifyParsed(parsed, certificate, idNames);
}

// The first element of the XML-DSig namespace with `localName` in `doc`, or null.
inline xercesc::DOMElement* FindDsig(xercesc::DOMDocument* doc, const char* localName) {
    xercesc::DOMNodeList* list = doc->getElementsByTagNameNS(DSIGConstants::s_unicodeStrURIDSIG,
                                                             etest::Xml(localName).c_str());
    return list->getLength() == 0 ? nullptr : static_cast<xercesc::DOMElement*>(list->item(0));
}

// xmlsec1, the independent verifier.
inline bool HaveXmlsec1() { return std::system("xmlsec1 --version >/dev/null 2>&1") == 0; }

struct Run {
    int status = -1;
    std::string output;
};

inline std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Writes `xml` into a temporary file and runs "xmlsec1 --verify ARGS FILE".
inline Run Xmlsec1Verify(const std::string& xml, const std::vector<std::string>& args) {
    qtest::TempFolder folder;
    const std::string file = (folder.path() / "signed.xml").string();
    std::ofstream(file, std::ios::binary) << xml;
    std::string command = "xmlsec1 --verify";
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " " + Quote(file) + " 2>&1";
    Run run;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return run;
    std::array<char, 512> buffer;
    std::size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
        run.output.append(buffer.data(), read);
    }
    const int status = pclose(pipe.release());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The test signer with its key, as a certificate alone, and the facts of its certificate
// read by OpenSSL.
class SignerTest : public qtest::CertTest {
protected:
    void SetUp() override {
        CertTest::SetUp();
        if (HasFatalFailure()) return;
        signer_ = Identity("signer");
        signerPublic_ = FromDer("signer");
        facts_ = Facts("signer");
    }

    std::unique_ptr<Crypto::CertificateMac> signer_;
    std::unique_ptr<Crypto::CertificateMac> signerPublic_;
    CertFacts facts_;
};

// The trust arguments of xmlsec1 for certificates of the test authority.
inline std::vector<std::string> TrustArgs() {
    return {"--trusted-pem", (qtest::PkiDir() / "root.crt").string(), "--untrusted-pem",
            (qtest::PkiDir() / "intermediate.crt").string()};
}

}  // namespace sigtest

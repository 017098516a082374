// encryptX and decryptX over a key store of the test authority: every refusal with its
// code and its log line, and that a key that does not fit never yields content.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "crypto/CertFixture.h"
#include "engine/Decrypt.h"
#include "engine/Encrypt.h"
#include "engine/QvexCode.h"
#include "support/ScopedEnv.h"

namespace {

using std::string;

class EncryptTest : public qtest::CertTest {
protected:
    void SetUp() override {
        CertTest::SetUp();
        if (HasFatalFailure()) return;
        Put("personal", "recipient.pem");
        Put("personal", "signer.pem");
        for (const char* name : {"user2.crt", "acme.crt", "ziga.crt", "multi.crt"})
            Put("other", name);
        Put("other", "intermediate.crt");
        Put("root", "root.crt");
        file_ = (folder_.path() / "note.txt").string();
        std::ofstream(file_) << "a note\n";
    }

    // The operation's result with the chooser answering `chooser`; cXML as text.
    struct Outcome {
        int error = 0;
        string message;
        string xml;
    };
    Outcome Run(const std::function<_QUORVEX_RESULT(_QUORVEX_PROP)>& operation,
                const string& chooser, const string& input, const char* paths, int32_t outputType,
                const string& preselect = "") {
        qtest::ScopedEnv env({{"QUORVEX_KEYSTORE", Dir().string()},
                              {"QUORVEX_SYSTEM_ROOTS", "0"},
                              {"QUORVEX_CHOOSER", chooser}});
        _QUORVEX_PROP prop{};
        prop.cXMLFiles = input.c_str();
        prop.cXmlNodePaths = paths;
        prop.cReferences = prop.cURIId = prop.cSigId = prop.cHmacPassword = "";
        prop.cCAs = prop.cIdAttributeName = prop.cSignatureType = "";
        prop.outputType = outputType;
        if (!preselect.empty()) {
            prop.certsInfo.count = 1;
            std::snprintf(prop.certsInfo.certs[0].subject, sizeof prop.certsInfo.certs[0].subject,
                          "%s", preselect.c_str());
        }
        _QUORVEX_RESULT result = operation(prop);
        Outcome out{result.error, result.errorMessage,
                    result.cXML ? string(result.cXML, static_cast<size_t>(result.xmlLength)) : ""};
        FreeStringX(result.cXML);
        return out;
    }
    // The note (or with `paths` the plain document) encrypted for `recipient`, a subject of
    // the store.
    string EncryptedFor(const string& recipient, const char* paths, int32_t outputType) {
        const string input = *paths ? Save("plain.xml", "<a><b/></a>") : file_;
        const Outcome made = Run(encryptX, "cancel", input, paths, outputType, recipient);
        EXPECT_EQ(made.error, 1) << made.message;
        return made.xml;
    }
    string Save(const string& name, const string& text) {
        const string path = (folder_.path() / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static string Replace(string text, const string& from, const string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, string::npos) << from;
        if (at != string::npos) text.replace(at, from.size(), to);
        return text;
    }

    // `xml` with the Base64 text of its last CipherValue (the content's) replaced by
    // `change` applied to it.
    static string WithContentText(const string& xml,
                                  const std::function<string(const string&)>& change) {
        const string open = "<xenc:CipherValue>";
        const size_t from = xml.rfind(open) + open.size();
        const size_t to = xml.find("</xenc:CipherValue>", from);
        string text;
        for (const char c : xml.substr(from, to - from))
            if (!std::isspace(static_cast<unsigned char>(c))) text += c;
        return xml.substr(0, from) + change(text) + xml.substr(to);
    }
    // Base64 `text` with the bits `mask` flipped in its byte `index` counted from the end.
    static string FlipByte(const string& text, size_t index, unsigned char mask) {
        string bytes(text.size(), '\0');
        auto* raw = reinterpret_cast<unsigned char*>(&bytes[0]);
        const int decoded =
            EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
        const size_t length =
            static_cast<size_t>(decoded) - (text.size() - text.find_last_not_of('=') - 1);
        raw[length - 1 - index] ^= mask;
        string encoded(length / 3 * 4 + 8, '\0');
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&encoded[0]), raw,
                                            static_cast<int>(length));
        encoded.resize(static_cast<size_t>(written));
        return encoded;
    }

    string file_;
};

struct RefusalCase {
    const char* name;
    bool encrypt;
    const char* chooser;
    string input;
    const char* paths;
    int32_t outputType;
    int code;
    const char* logLine;
};

TEST_F(EncryptTest, EveryRefusalHasItsCodeAndLogLine) {
    constexpr int32_t kCert = QVEX_OPTION_KEYINFO_CERTIFICATE;
    constexpr int32_t kFile = QVEX_OPTION_ENVELOPED;
    const string forOther = Save("other.xml", EncryptedFor("Quorvex Second User", "", kCert));
    const string elementForOther = "XML:" + Replace(EncryptedFor("Quorvex Second User", "X;", 0),
                                                    "Recipient=\"Quorvex Second User\"", "");
    // The file's AES-256 key (32 bytes) declared as a Triple-DES key (24 bytes).
    const string gcm =
        EncryptedFor("Quorvex Recipient", "", kCert | QVEX_OPTION_ENCRYPT_AES256_GCM);
    const string wrongLength =
        Save("length.xml", Replace(gcm, "http://www.w3.org/2009/xmlenc11#aes256-gcm",
                                   "http://www.w3.org/2001/04/xmlenc#tripledes-cbc"));
    const size_t tag = gcm.rfind("</xenc:CipherValue>") - 3;
    string damagedTag = gcm;
    damagedTag[tag] = damagedTag[tag] == 'A' ? 'B' : 'A';
    const string damaged = Save("damaged.xml", damagedTag);
    const string plain = Save("plain.xml", "<a><b/></a>");
    // "a note\n" under Triple-DES: IV and one block. The IV's last byte flipped turns the
    // padding count 1 into 0x81.
    const string des = EncryptedFor("Quorvex Recipient", "", kCert);
    const string badPadding =
        Save("padding.xml",
             WithContentText(des, [](const string& text) { return FlipByte(text, 8, 0x80); }));
    const string notBase64 = Save("text.xml", WithContentText(des, [](const string& text) {
                                      return text.substr(0, 4) + "-" + text.substr(5);
                                  }));
    const string tooShort =
        Save("short.xml", WithContentText(des, [](const string&) { return string("AAAA"); }));

    const RefusalCase cases[] = {
        {"chooser cancelled", true, "cancel", file_, "", kCert, -3,
         "encryptX: Choose dialog returned invalid value"},
        {"six recipients", true, "all", file_, "", kCert, -80, "recipients chosen, at most 5"},
        {"file missing", true, "subject:Quorvex Recipient", file_ + ".missing", "", kCert, -81,
         "encryptX: The file cannot be read"},
        {"path past the last sibling", true, "subject:Quorvex Recipient", plain, "5;X;", kCert, -82,
         "encryptX: A node path selects no element"},
        {"input does not parse", true, "subject:Quorvex Recipient", "XML:<a>", "X;", kCert, -7,
         "encryptX - returning populated result with code -7"},
        {"no EncryptedData", false, "cancel", plain, "", kFile, -53,
         "decryptX - Returning result with code -53"},
        {"chooser cancelled", false, "cancel", forOther, "", kFile, -3,
         "decryptX: Certificate selection dialog error!"},
        {"chosen certificate without private key", false, "subject:Quorvex Second User", forOther,
         "", kFile, -4, "decryptX - Returning result with code -4"},
        {"not a recipient", false, "subject:Quorvex Recipient", forOther, "", kFile, -83,
         "decryptX: No EncryptedKey is for the chosen certificate"},
        {"element mode, no private key", false, "subject:Quorvex Second User", elementForOther, "",
         0, -50, "decryptX: decryptX Exception - "},
        {"content key of the wrong length", false, "cancel", wrongLength, "", kFile, -84,
         "decryptX: The encrypted key holds 32 bytes, the content needs 24"},
        {"integrity tag damaged", false, "cancel", damaged, "", kFile, -84,
         "decryptX: decryptX Exception - "},
        {"Triple-DES padding damaged", false, "cancel", badPadding, "", kFile, -84,
         "decryptX: decryptX Exception - The padding of the content is wrong"},
        {"content not Base64", false, "cancel", notBase64, "", kFile, -84,
         "decryptX: decryptX Exception - The cipher text is not Base64"},
        {"content shorter than its IV", false, "cancel", tooShort, "", kFile, -84,
         "decryptX: decryptX Exception - The cipher text is too short"},
        {"whole file from no local file", false, "cancel", "XML:" + gcm, "", kFile, 0,
         "decryptX: decryptX - exception"},
    };
    for (const RefusalCase& c : cases) {
        ClearLog();
        const Outcome out = c.encrypt ? Run(encryptX, c.chooser, c.input, c.paths, c.outputType)
                                      : Run(decryptX, c.chooser, c.input, c.paths, c.outputType);
        const string name = string(c.encrypt ? "encrypt: " : "decrypt: ") + c.name;
        EXPECT_EQ(out.error, c.code) << name << ": " << out.message;
        EXPECT_EQ(out.xml, "") << name;
        EXPECT_EQ(out.message.empty(), c.code == 0) << name;
        const string log = Log();
        EXPECT_NE(log.find(c.logLine), string::npos) << name << "\n" << log;
    }
}

}  // namespace

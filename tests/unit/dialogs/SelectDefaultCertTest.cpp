// selectDefaultCertX over the user's key store ($QUORVEX_KEYSTORE) and the headless chooser
// answering as $QUORVEX_CHOOSER says: the record it returns for each answer.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "dialogs/DialogTest.h"
#include "engine/CertChooser.h"
#include "engine/QvexCertInfo.h"
#include "support/MsgLoader.h"

namespace {

using qtest::kAcme;
using qtest::kNotYet;
using qtest::kRecipient;
using qtest::kSigner;
using qtest::kUser2;
using Strings = std::vector<std::string>;

struct SelectCase {
    std::string name;
    std::string answer;  // QUORVEX_CHOOSER
    // First argument of selectDefaultCertX. With 1 at most one certificate may be returned; with 2
    // up to two.
    int mode;
    // A semicolon-separated list. Both "" and nullptr leave every certificate in, and one matching
    // entry is enough to keep a certificate ("Nobody;Quorvex Test" keeps it, "Nobody" alone drops
    // it).
    const char* filter;
    // 1 when certificates are returned, -3 when nothing is.
    int status;
    Strings chosen;
};

// "all" gives the first two in list order with mode 2, but -3 with mode 1, since one list cannot
// take several. "rows:4,2" returns the signer before acme. "subject:Acme Signer" finds nothing
// because that certificate is not in this store.
const SelectCase kSelectCases[] = {
    {"CancelledIsMinusThree", "cancel", 1, "", -3, {}},
    {"First", "first", 1, "", 1, {kNotYet}},
    {"BySubject", "subject:Quorvex Signer", 1, nullptr, 1, {kSigner}},
    {"AtMostTwoOfAll", "all", 2, "", 1, {kNotYet, kRecipient}},
    {"TwoRowsInListOrder", "rows:4,2", 2, "", 1, {kSigner, kAcme}},
    {"OneOfSeveralInASingleSelectionList", "all", 1, "", -3, {}},
    {"NotInThatStore", "subject:Acme Signer", 1, "", -3, {}},
    {"FilteredOut", "first", 2, "Nobody", -3, {}},
    {"Filtered", "first", 2, "Nobody;Quorvex Test", 1, {kNotYet}},
};

class SelectDefaultCertFixture : public qtest::ChooserStoreTest {
protected:
    // The variables are held in optionals so they are created after the base SetUp has made the
    // folder, and destroyed before the base TearDown removes it.
    void SetUp() override {
        ChooserStoreTest::SetUp();
        keyStore_.emplace("QUORVEX_KEYSTORE", Dir().string());
        roots_.emplace("QUORVEX_SYSTEM_ROOTS", std::string("0"));
    }
    void TearDown() override {
        // selectDefaultCertX changes the shared MsgLoaderFile language (the entry test sees 2), so
        // it is put back to 0 to keep it from reaching later tests.
        MsgLoaderFile::Instance()->SetLanguage(0);
        // Removed in the reverse order of creation.
        roots_.reset();
        keyStore_.reset();
        ChooserStoreTest::TearDown();
    }

    std::optional<qtest::EnvVariable> keyStore_;
    std::optional<qtest::EnvVariable> roots_;
};

class SelectDefaultCertTest : public SelectDefaultCertFixture,
                              public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectDefaultCertTest, ReturnsTheChosenCertificates) {
    const SelectCase& c = GetParam();
    qtest::EnvVariable chooser("QUORVEX_CHOOSER", c.answer);

    // Language is always 0 in these rows.
    const _QUORVEX_CERTS_INFO info = selectDefaultCertX(c.mode, 0, c.filter);

    EXPECT_EQ(info.status, c.status);
    ASSERT_EQ(info.count, static_cast<int>(c.chosen.size()));
    for (std::size_t i = 0; i < c.chosen.size(); ++i)
        EXPECT_EQ(QvexCertInfo::FieldToString(info.certs[i].subject), c.chosen[i]);
    // The result has two entries; any slot beyond count must be all zero bytes.
    for (std::size_t i = c.chosen.size(); i < 2; ++i) {
        const _QUORVEX_CERT_INFO empty{};
        EXPECT_EQ(memcmp(&info.certs[i], &empty, sizeof empty), 0) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SelectDefaultCertTest, ::testing::ValuesIn(kSelectCases),
                         qtest::CaseName<SelectCase>);

using SelectDefaultCertEntryTest = SelectDefaultCertFixture;

// Every field of a chosen certificate's entry; the chooser ran in the given language.
TEST_F(SelectDefaultCertEntryTest, EntryOfTheChosenCertificate) {
    TempDir folder;
    qtest::EnvVariable chooser("QUORVEX_CHOOSER", std::string("subject:Quorvex Signer"));
    qtest::EnvVariable log("QUORVEX_DIALOG_LOG", folder / "dialogs.log");

    // The second argument, 2, is the language the chooser must run in.
    const _QUORVEX_CERTS_INFO info = selectDefaultCertX(1, 2, "");

    ASSERT_EQ(info.count, 1);
    const _QUORVEX_CERT_INFO& entry = info.certs[0];
    // The first 20 bytes of certHash must equal the SHA-1 of the certificate's DER file.
    EXPECT_EQ(qtest::Bytes(entry.certHash, entry.certHash + 20),
              qtest::Sha1(qtest::Pki("signer.der")));
    // Serial as spaced hex bytes: 0x2000, which the status window shows as 8192.
    EXPECT_EQ(QvexCertInfo::FieldToString(entry.serialNumber), "20 00");
    EXPECT_EQ(QvexCertInfo::FieldToString(entry.subject), kSigner);
    EXPECT_EQ(QvexCertInfo::FieldToString(entry.issuer), "Quorvex Test");
    EXPECT_EQ(entry.error, 0);
    EXPECT_EQ(QvexCertInfo::FieldToString(entry.status), "XXXX") << "chosen, not validated";
    EXPECT_EQ(QvexCertInfo::FieldToString(entry.subjectDN),
              "CN=Quorvex Signer,O=Quorvex Test,C=SI");
    // The language stays set after the call, which TearDown undoes.
    EXPECT_EQ(MsgLoaderFile::Instance()->Language(), 2);
    EXPECT_NE(ReadWholeFile(folder / "dialogs.log").find("\"language\":2,"), std::string::npos);
}

}  // namespace

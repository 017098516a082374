// What the chooser selects: the user's rows in list order, preselected certificates found
// in the store of the mode without a window, and the result code callers report.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/ChooseCertDlg.h"
#include "dialogs/DialogTest.h"
#include "engine/CertChooser.h"
#include "engine/QvexCertInfo.h"
#include "engine/QvexCode.h"
#include "support/MsgLoader.h"

namespace {

using qtest::kAcme;
using qtest::kNotYet;
using qtest::kRecipient;
using qtest::kSigner;
using qtest::kUser2;
using Rows = std::vector<std::size_t>;
using Strings = std::vector<std::string>;

// Collects the subjects of the selected certificates by index, from 0 to GetSelectedCount()-1.
Strings SelectedSubjects(const ChooseCertDlg& chooser) {
    Strings subjects;
    for (int i = 0; i < chooser.GetSelectedCount(); ++i)
        subjects.push_back(chooser.GetSelected(i)->Subject());
    return subjects;
}

// ---- The user's choice ------------------------------------------------------------------

struct SelectionCase {
    std::string name;
    int mode;
    Rows answer;  // rows the window layer reports
    // Expected selected subjects, in list order, not in answer order.
    Strings selected;
};

// Personal rows: notyet, recipient, signer, user2. Other rows: those, Acme, EC.
const SelectionCase kSelectionCases[] = {
    {"OneRow", 1, {2}, {kSigner}},
    {"RowsInListOrder", 2, {4, 1}, {kRecipient, kAcme}},
    {"RepeatedRowOnce", 2, {1, 1}, {kRecipient}},
    {"AllRows", 2, {5, 4, 3, 2, 1, 0}, {kNotYet, kRecipient, kSigner, kUser2, kAcme, "EC Key"}},
    {"RowBeyondTheListIgnored", 2, {9, 3}, {kUser2}},
    {"OnlyRowsBeyondTheList", 2, {6}, {}},
    {"SeveralRowsInASingleSelectionList", 1, {0, 2}, {}},
    {"Cancelled", 2, {}, {}},
};

class ChooserSelectionTest : public qtest::ChooserStoreTest,
                             public ::testing::WithParamInterface<SelectionCase> {};

// ShowDialog returns kChosen when anything was selected and 0 otherwise. GetSelected returns
// nullptr for -1 and for an index equal to the count.
TEST_P(ChooserSelectionTest, SelectsTheRowsAnswered) {
    const SelectionCase& c = GetParam();
    auto toolkit = std::make_unique<qtest::RecordingToolkit>();
    // The answer is set before ownership of the toolkit moves into the chooser.
    toolkit->rowsToChoose = c.answer;
    ChooseCertDlgMac chooser(std::move(toolkit), Shared());

    EXPECT_EQ(chooser.ShowDialog(c.mode, ""), c.selected.empty() ? 0 : ChooseCertDlg::kChosen);
    EXPECT_EQ(SelectedSubjects(chooser), c.selected);
    EXPECT_EQ(chooser.GetSelected(-1), nullptr);
    EXPECT_EQ(chooser.GetSelected(chooser.GetSelectedCount()), nullptr);
    EXPECT_EQ(chooser.GetResultCode(), ChooseCertDlg::kResultOk);
}

INSTANTIATE_TEST_SUITE_P(Answers, ChooserSelectionTest, ::testing::ValuesIn(kSelectionCases),
                         qtest::CaseName<SelectionCase>);

using ChooserTest = qtest::ChooserStoreTest;

// The selected certificates are the chooser's own copies: a second Show starts from a fresh
// list, and ClearCerts empties both.
TEST_F(ChooserTest, EachShowStartsAFreshList) {
    auto toolkit = std::make_unique<qtest::RecordingToolkit>();
    qtest::RecordingToolkit* seen = toolkit.get();
    toolkit->rowsToChoose = {2};
    ChooseCertDlgMac chooser(std::move(toolkit), Shared());

    // Both shows select row 2. Afterwards exactly one signer is selected, so the second show
    // replaces the first selection instead of adding to it.
    chooser.ShowDialog(1, "");
    chooser.ShowDialog(1, "");
    ASSERT_EQ(seen->choosers.size(), 2u);
    EXPECT_EQ(seen->choosers[1].rows.size(), seen->choosers[0].rows.size());
    EXPECT_EQ(SelectedSubjects(chooser), Strings{kSigner});

    // ClearCerts leaves no selection, so index 0 also returns nullptr.
    chooser.ClearCerts();
    EXPECT_EQ(chooser.GetSelectedCount(), 0);
    EXPECT_EQ(chooser.GetSelected(0), nullptr);
}

// ---- Preselected certificates -----------------------------------------------------------

// One preselected entry as a page fills it: by thumbprint (the hash of the authority's
// certificate `hashOf`), by issuer and hex serial, or by subject.
struct Entry {
    // Names the .der file whose SHA-1 fills the thumbprint. Empty means no thumbprint.
    std::string hashOf;
    std::string issuer;
    // Hex bytes separated by spaces: "20 00" is 0x2000, which is 8192, the signer's serial.
    std::string serial;
    std::string subject;
};

struct PreselectCase {
    std::string name;
    int mode;
    int32_t optionWord;
    std::vector<Entry> entries;
    // Written into the record as int16_t, independent of how many entries are filled.
    int count;  // the record's count, whatever the entries
    Strings selected;
    bool windowShown;
};

const Entry kSignerByHash = {"signer", "", "", ""};
const Entry kRecipientByHash = {"recipient", "", "", ""};
const Entry kAcmeByHash = {"acme", "", "", ""};
const Entry kSignerByIssuerSerial = {"", "Quorvex Test", "20 00", ""};

// Matches are searched in the store of the mode. Mode 2 searches Other, so Acme is found; with the
// own bit it searches Personal, which does not hold Acme. Expired certificates and serials under
// another issuer do not match. A count of zero or below skips preselection and shows the list. A
// count of 300 still selects only the two filled entries.
const PreselectCase kPreselectCases[] = {
    {"ByHash", 1, 0, {kSignerByHash}, 1, {kSigner}, false},
    {"ByIssuerAndSerial", 1, 0, {kSignerByIssuerSerial}, 1, {kSigner}, false},
    {"BySubject", 1, 0, {{"", "", "", kUser2}}, 1, {kUser2}, false},
    {"TwoFoundInTheirOrder",
     1,
     0,
     {kSignerByHash, kRecipientByHash},
     2,
     {kSigner, kRecipient},
     false},
    {"OneOfTwoFound", 1, 0, {kAcmeByHash, kRecipientByHash}, 2, {kRecipient}, false},
    {"NoneFoundShowsTheList", 1, 0, {kAcmeByHash}, 1, {}, true},
    {"ExpiredIsNotFound", 1, 0, {{"expired", "", "", ""}}, 1, {}, true},
    {"SerialOfAnotherIssuerIsNotFound", 1, 0, {{"", "Nobody", "20 00", ""}}, 1, {}, true},
    {"OtherStoreForEncryption", 2, 0, {kAcmeByHash}, 1, {kAcme}, false},
    {"PersonalStoreForOwnCertificates",
     2,
     QVEX_OPTION_CHOOSE_OWN_CERTS,
     {kAcmeByHash},
     1,
     {},
     true},
    {"CountZeroShowsTheList", 1, 0, {kSignerByHash}, 0, {}, true},
    {"NegativeCountShowsTheList", 1, 0, {kSignerByHash}, -1, {}, true},
    {"CountBeyondTheRecordReadsTwo",
     1,
     0,
     {kSignerByHash, kRecipientByHash},
     300,
     {kSigner, kRecipient},
     false},
};

class PreselectionTest : public qtest::ChooserStoreTest,
                         public ::testing::WithParamInterface<PreselectCase> {
protected:
    // The issuer filter and the key usage check narrow the list only, never a preselection
    // (user2 has no key usage at all).
    _QUORVEX_PROP Prop(const PreselectCase& c) {
        // prop{} value-initialises the record, so entries and fields not set below stay zero.
        _QUORVEX_PROP prop{};
        // With the filter "Nobody", the list shown after a failed preselection is empty. The
        // toolkit's empty answer then selects nothing, and the window is still recorded.
        prop.outputType = c.optionWord | QVEX_OPTION_CHECK_KEY_USAGE;
        prop.cCAs = "Nobody";
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const Entry& e = c.entries[i];
            _QUORVEX_CERT_INFO& entry = prop.certsInfo.certs[i];
            if (!e.hashOf.empty()) {
                // The thumbprint is the SHA-1 of the certificate's DER bytes, copied byte by byte
                // into certHash.
                const qtest::Bytes hash = qtest::Sha1(qtest::Pki(e.hashOf + ".der"));
                std::copy(hash.begin(), hash.end(), entry.certHash);
            }
            // Empty criteria are written as empty fields.
            QvexCertInfo::StringToField(e.issuer, entry.issuer);
            QvexCertInfo::StringToField(e.serial, entry.serialNumber);
            QvexCertInfo::StringToField(e.subject, entry.subject);
        }
        // The narrowing cast keeps the table's values: 300 and -1 both fit in int16_t.
        prop.certsInfo.count = static_cast<int16_t>(c.count);
        return prop;
    }
};

TEST_P(PreselectionTest, FindsPreselectedCertificatesWithoutAWindow) {
    const PreselectCase& c = GetParam();
    auto toolkit = std::make_unique<qtest::RecordingToolkit>();
    qtest::RecordingToolkit* seen = toolkit.get();
    ChooseCertDlgMac chooser(std::move(toolkit), Shared());

    const int answer = ShowChooser(chooser, Prop(c), c.mode);

    EXPECT_EQ(answer, c.selected.empty() ? 0 : ChooseCertDlg::kChosen);
    EXPECT_EQ(SelectedSubjects(chooser), c.selected);
    // A window is recorded only when the preselection found nothing.
    EXPECT_EQ(seen->choosers.size(), c.windowShown ? 1u : 0u);
    EXPECT_EQ(chooser.GetResultCode(), ChooseCertDlg::kResultOk);
}

INSTANTIATE_TEST_SUITE_P(Entries, PreselectionTest, ::testing::ValuesIn(kPreselectCases),
                         qtest::CaseName<PreselectCase>);

// The list shown after a failed preselection uses the operation's filters and option bits.
TEST_F(ChooserTest, ListAfterAFailedPreselectionIsFiltered) {
    auto toolkit = std::make_unique<qtest::RecordingToolkit>();
    qtest::RecordingToolkit* seen = toolkit.get();
    // Row 0 is picked from the list shown after the preselection fails.
    toolkit->rowsToChoose = {0};
    ChooseCertDlgMac chooser(std::move(toolkit), Shared());
    _QUORVEX_PROP prop{};
    prop.outputType = QVEX_OPTION_CHECK_KEY_USAGE;
    prop.cCAs = "Quorvex Test";
    // No store certificate has this subject, so the preselection fails and the list is shown.
    QvexCertInfo::StringToField("Nobody Known", prop.certsInfo.certs[0].subject);
    prop.certsInfo.count = 1;

    // In sign mode with the key-usage bit and the "Quorvex Test" issuer filter, only notyet and
    // signer remain, so row 0 selects notyet.
    EXPECT_EQ(ShowChooser(chooser, prop, ChooseCertDlg::kModeSign), ChooseCertDlg::kChosen);
    ASSERT_EQ(seen->choosers.size(), 1u);
    EXPECT_EQ(qtest::Subjects(seen->choosers[0]), (Strings{kNotYet, kSigner}));
    EXPECT_EQ(SelectedSubjects(chooser), Strings{kNotYet});
}

// ---- What callers report ----------------------------------------------------------------

// A key store whose listing fails, as a store that cannot be read.
class FailingKeyStore : public Platform::FileKeyStore {
public:
    FailingKeyStore() : FileKeyStore("/nonexistent", "") {}
    Platform::KeyStoreStatus ListCertificates(Platform::StoreKind,
                                              std::vector<Platform::Bytes>&) const override {
        return Platform::kStatusIoFailure;
    }
};

// A cancel and an unreadable store during listing both leave kResultOk and report
// QVEX_RESULT_NO_CERTIFICATE with its message. An unreadable store during preselection shows no
// window, sets kResultStoreFailed and reports error 3 with no message.
TEST_F(ChooserTest, ErrorOfEachOutcome) {
    const std::string noCertificate = MsgLoaderFile::Instance()->Message(QVEX_MSG_NO_CERTIFICATE);
    const struct {
        const char* name;
        bool failingStore;
        int count;
        int resultCode;
        int error;
        std::string message;
        std::size_t windows;
    } cases[] = {
        {"cancelled", false, 0, ChooseCertDlg::kResultOk, QVEX_RESULT_NO_CERTIFICATE, noCertificate,
         1},
        {"preselection without a store", true, 1, ChooseCertDlg::kResultStoreFailed, 3, "", 0},
        {"list without a store", true, 0, ChooseCertDlg::kResultOk, QVEX_RESULT_NO_CERTIFICATE,
         noCertificate, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto toolkit = std::make_unique<qtest::RecordingToolkit>();
        qtest::RecordingToolkit* seen = toolkit.get();
        // Row 0 is answered, but in both list cases the list is empty: "Nobody" filters out
        // everything, or the store fails. So row 0 lies beyond the list and nothing is selected.
        toolkit->rowsToChoose = {0};
        std::shared_ptr<Platform::KeyStore> store =
            c.failingStore ? std::make_shared<FailingKeyStore>() : Shared();
        ChooseCertDlgMac chooser(std::move(toolkit), store);
        _QUORVEX_PROP prop{};
        // The failing store gets an empty filter, so its empty list comes from the store failure
        // alone.
        prop.cCAs = c.failingStore ? "" : "Nobody";
        prop.certsInfo.count = static_cast<int16_t>(c.count);
        // The subject is always filled, but only a count of 1 makes the chooser search for it.
        QvexCertInfo::StringToField(kSigner, prop.certsInfo.certs[0].subject);

        EXPECT_EQ(ShowChooser(chooser, prop, ChooseCertDlg::kModeSign), 0);
        EXPECT_EQ(chooser.GetResultCode(), c.resultCode);
        EXPECT_EQ(seen->choosers.size(), c.windows);
        _QUORVEX_RESULT result;
        // The result is initialised first, and SetChooserError then writes the error and message
        // from the chooser's outcome.
        InitResult(result, true);
        SetChooserError(result, chooser);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(QvexCertInfo::FieldToString(result.errorMessage), c.message);
    }
}

}  // namespace

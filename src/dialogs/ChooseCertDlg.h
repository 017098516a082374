#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/CertStore.h"
#include "crypto/mac/CertStoreMac.h"
#include "crypto/mac/CertificateMac.h"
#include "platform/keystore/KeyStore.h"
#include "platform/ui/DialogToolkit.h"

// The certificate chooser: offers the certificates of the key store that fit the operation
// and holds the user's selection, or takes the certificates the page preselected without
// asking. The platform-independent part; ChooseCertDlgMac fills the list and shows it.
//
// Which store: Other (other people's certificates) when the mode has kModeEncrypt and the
// option word lacks QVEX_OPTION_CHOOSE_OWN_CERTS, else Personal (the user's own, each with
// its private key).
//
// The list and the selected certificates are copies owned by the chooser; they live until
// ClearCerts, the next Show or the chooser's end. One operation creates one chooser on its
// stack. Main thread only.
class ChooseCertDlg {
public:
    // Purpose bits of the mode.
    static constexpr int kModeSign = 1;
    static constexpr int kModeEncrypt = 2;  // encryption and decryption
    static constexpr int kModeOther = 4;
    static constexpr int kModeTimestampClient = 8;  // client certificate for an authority

    // Answer of ShowDialog when certificates are selected; 0 otherwise.
    static constexpr int kChosen = 7;

    // Result codes (GetResultCode).
    static constexpr int kResultOk = 1;
    static constexpr int kResultStoreFailed = 3;  // the store failed for a preselection

    virtual ~ChooseCertDlg();
    ChooseCertDlg(const ChooseCertDlg&) = delete;
    ChooseCertDlg& operator=(const ChooseCertDlg&) = delete;

    // Lets the user choose for `mode`, without option bits. A non-null `issuerFilter`
    // replaces the filter: issuer display names separated by ';' (empty: any issuer).
    int ShowDialog(int mode, const char* issuerFilter);

    // For an operation with the option word `optionWord`: the preselected certificates that
    // the store of the mode holds (searched with FindByCertInfo, in the order given, each
    // found one selected) without showing anything; when none is preselected or none is
    // found, the user's choice (filtered by `issuerFilter` as above and the option bits).
    // A store that cannot be opened for the preselection gives 0 and the result code
    // kResultStoreFailed.
    int ShowDialog(int32_t optionWord, int mode, const char* issuerFilter,
                   const std::vector<Crypto::CertInfo>& preselected);

    int GetSelectedCount() const { return static_cast<int>(selection_.size()); }
    // The selected certificate `index` in the order of selection (list order for the
    // user's choice), or null out of range. Owned by the chooser.
    Crypto::CertificateMac* GetSelected(int index) const;
    // Deletes the listed certificates; list and selection become empty.
    void ClearCerts();

    // kResultOk unless a preselection found no store (kResultStoreFailed). Callers read it
    // when nothing was selected.
    int GetResultCode() const { return resultCode_; }

    // The store kind the chooser uses for `mode` and `optionWord`.
    static Crypto::CertStore::Type StoreTypeFor(int mode, int32_t optionWord);

protected:
    // Over `keyStore` (shared; null: the user's key store).
    explicit ChooseCertDlg(std::shared_ptr<::Platform::KeyStore> keyStore);

    // Lets the user choose from the list the platform part fills; kChosen when the
    // selection is not empty, else 0.
    virtual int Show() = 0;

    // Opens the store of the current mode and option word with no acceptance policy but
    // time validity. False when the key store failed.
    bool OpenStore();
    // Appends a copy of `certificate` to the list (and to the selection); false when it is
    // not a certificate of our key store.
    bool Append(Crypto::Certificate& certificate, bool select);

    int32_t optionWord_ = 0;
    int mode_ = 0;
    int resultCode_ = kResultOk;
    std::string issuerFilter_;
    Crypto::CertStoreMac store_;
    std::vector<std::unique_ptr<Crypto::CertificateMac>> list_;
    std::vector<Crypto::CertificateMac*> selection_;  // into list_
};

// The chooser over the window layer.
class ChooseCertDlgMac : public ChooseCertDlg {
public:
    // Over `toolkit` (null: CreateDialogToolkit()) and `keyStore` (shared; null: the user's
    // key store).
    explicit ChooseCertDlgMac(std::unique_ptr<::Platform::UI::DialogToolkit> toolkit = nullptr,
                              std::shared_ptr<::Platform::KeyStore> keyStore = nullptr);
    ~ChooseCertDlgMac() override;

    // Fills the list anew from the store: the certificates that pass the issuer filter,
    // the key usage of the mode (with QVEX_OPTION_CHECK_KEY_USAGE: DigitalSignature for
    // mode 1, KeyAgreement for mode 8, KeyEncipherment for any other), the private-key
    // requirement (QVEX_OPTION_REQUIRE_PRIVATE_KEY) and time validity now, in store order.
    // A store that cannot be opened leaves the list empty.
    void InitList();

protected:
    // The list in a chooser window: prompt by the mode (bits 2, 4, 8 tested in that order),
    // several rows may be chosen when the mode has kModeEncrypt.
    int Show() override;

private:
    std::unique_ptr<::Platform::UI::DialogToolkit> toolkit_;
};

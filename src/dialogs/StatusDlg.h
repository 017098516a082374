#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/Certificate.h"
#include "crypto/mac/CertificateMac.h"
#include "platform/ui/DialogToolkit.h"

// The verification status window: every checked signature with its signer, the checks of
// the signer's certificate, the signature's own status and its timestamp details. The
// platform-independent part collects the signatures. Main thread only.
class StatusDlg {
public:
    struct SigItem {
        std::unique_ptr<Crypto::CertificateMac> certificate;  // null: shown by name only
        Crypto::CryptoStatus status = Crypto::Unknown;        // of the signature
        std::string name;
        // Timestamp details; all empty when the signature has no timestamp.
        std::string digest;
        std::string digestAlgorithm;
        std::string creationTime;
        std::string serialNumber;
        std::string policy;
    };

    virtual ~StatusDlg();
    StatusDlg(const StatusDlg&) = delete;
    StatusDlg& operator=(const StatusDlg&) = delete;

    // Appends a signature; the dialog takes the certificate (may be null). An empty name
    // becomes "Signature N", N the item's position counted from 1.
    void AddSignature(const std::string& name, Crypto::CryptoStatus status,
                      std::unique_ptr<Crypto::CertificateMac> certificate,
                      const std::string& digest, const std::string& digestAlgorithm,
                      const std::string& creationTime, const std::string& serialNumber,
                      const std::string& policy);

    // Shows the window with every signature added; returns Show's answer.
    int ShowDialog(int32_t optionWord);

    const std::vector<std::unique_ptr<SigItem>>& Items() const { return items_; }

protected:
    StatusDlg() = default;

    virtual int Show() = 0;

    int32_t optionWord_ = 0;
    std::vector<std::unique_ptr<SigItem>> items_;
};

// The verification window over the window layer. For each item with a certificate: its
// serial number, subject and issuer, and the rows time (status character 0), chain (1),
// signature (the item's status) and revocation (3); the timestamp details when the digest
// is not empty. Show returns 0.
class StatusDlgMac : public StatusDlg {
public:
    // Over `toolkit` (null: CreateDialogToolkit()).
    explicit StatusDlgMac(std::unique_ptr<::Platform::UI::DialogToolkit> toolkit = nullptr);
    ~StatusDlgMac() override;

protected:
    int Show() override;

private:
    std::unique_ptr<::Platform::UI::DialogToolkit> toolkit_;
};

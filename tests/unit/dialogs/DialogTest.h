#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crypto/CertFixture.h"
#include "platform/ui/DialogToolkit.h"

namespace qtest {

// A window layer that records every view and answers as the test says.
class RecordingToolkit : public Platform::UI::DialogToolkit {
public:
    std::vector<std::size_t> rowsToChoose;  // the chooser's answer
    bool confirmPassword = true;
    std::string passwordToEnter;
    bool rememberKeyPassword = false;

    std::vector<Platform::UI::ChooserView> choosers;
    std::vector<Platform::UI::CertificateStatusView> statuses;
    std::vector<Platform::UI::SignaturesView> signatures;
    std::vector<Platform::UI::PasswordPromptView> prompts;
    std::vector<Platform::UI::KeyPasswordView> keyPrompts;
    std::vector<Platform::UI::ProgressView> progress;

protected:
    std::vector<std::size_t> ChooseRowsImpl(const Platform::UI::ChooserView& view) override {
        choosers.push_back(view);
        return rowsToChoose;
    }
    void ShowCertificateStatusImpl(const Platform::UI::CertificateStatusView& view) override {
        statuses.push_back(view);
    }
    void ShowSignaturesImpl(const Platform::UI::SignaturesView& view) override {
        signatures.push_back(view);
    }
    bool AskPasswordImpl(const Platform::UI::PasswordPromptView& view,
                         std::string& password) override {
        prompts.push_back(view);
        password = passwordToEnter;
        return confirmPassword;
    }
    bool AskKeyPasswordImpl(const Platform::UI::KeyPasswordView& view, std::string& secret,
                            bool& remember) override {
        keyPrompts.push_back(view);
        secret = passwordToEnter;
        remember = rememberKeyPassword;
        return confirmPassword;
    }
    Platform::UI::ConsentAnswer AskConsentImpl(const Platform::UI::ConsentView&) override {
        return Platform::UI::ConsentAnswer::NoAnswer;
    }
    // Waits for the work, as a window the user leaves alone.
    bool ShowProgressImpl(const Platform::UI::ProgressView& view,
                          const std::function<bool()>& finished) override {
        progress.push_back(view);
        while (!finished()) std::this_thread::yield();
        return true;
    }
};

// Sets (or, with nullopt, unsets) one environment variable and restores it at the end.
class EnvVariable {
public:
    EnvVariable(const char* name, std::optional<std::string> value) : name_(name) {
        const char* old = getenv(name);
        if (old) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvVariable() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    EnvVariable(const EnvVariable&) = delete;
    EnvVariable& operator=(const EnvVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline std::vector<std::string> Subjects(const Platform::UI::ChooserView& view) {
    std::vector<std::string> subjects;
    for (const auto& row : view.rows) subjects.push_back(row.subject);
    return subjects;
}

// Subjects of the test authority's certificates.
inline const std::string kNotYet = "Quorvex Not Yet Valid";
inline const std::string kRecipient = "Quorvex Recipient";
inline const std::string kSigner = "Quorvex Signer";
inline const std::string kUser2 = "Quorvex Second User";
inline const std::string kAcme = "Acme Signer";
inline const std::string kEc = "EC Key";

// A key store for the chooser: personal/ holds expired, notyet, recipient, signer and user2
// (with their keys), other/ the Acme certificate and a self-signed EC certificate whose
// issuer is "EC Key". The Personal store lists, time-valid: notyet, recipient, signer,
// user2; the Other store those, then Acme and EC.
class ChooserStoreTest : public CertTest {
protected:
    void SetUp() override {
        CertTest::SetUp();
        for (const char* name : {"expired", "notyet", "recipient", "signer", "user2"})
            Put("personal", std::string(name) + ".pem");
        Put("other", "acme.crt");
        Write("other", "ec.der", MakeEcCertificate(kEc));
    }

    const std::vector<std::string> personal_ = {kNotYet, kRecipient, kSigner, kUser2};
    const std::vector<std::string> other_ = {kNotYet, kRecipient, kSigner, kUser2, kAcme, kEc};
};

}  // namespace qtest

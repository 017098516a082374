#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DialogToolkit.h"

namespace Platform {
namespace UI {

// The window layer with GTK 3 windows: each view is a modal dialog centred on the screen,
// run in a nested main loop (gtk_dialog_run), so a host that runs its own GTK main loop keeps
// it. Texts come from the message file in the current language. Main thread only.
class GtkToolkit : public DialogToolkit {
public:
    // The toolkit when $DISPLAY or $WAYLAND_DISPLAY names a display and GTK is, or can be,
    // initialised on it (gtk_init_check, once per process; a host that initialised GTK keeps
    // its own setup); null otherwise.
    static std::unique_ptr<GtkToolkit> Create();

protected:
    GtkToolkit() = default;

    std::vector<std::size_t> ChooseRowsImpl(const ChooserView& view) override;
    void ShowCertificateStatusImpl(const CertificateStatusView& view) override;
    void ShowSignaturesImpl(const SignaturesView& view) override;
    bool AskPasswordImpl(const PasswordPromptView& view, std::string& password) override;
    bool AskKeyPasswordImpl(const KeyPasswordView& view, std::string& secret,
                            bool& remember) override;
    ConsentAnswer AskConsentImpl(const ConsentView& view) override;
    bool ShowProgressImpl(const ProgressView& view, const std::function<bool()>& finished) override;
};

}  // namespace UI
}  // namespace Platform

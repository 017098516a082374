#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DialogToolkit.h"
#include "platform/ui/GtkWindowsModule.h"

namespace Platform {
namespace UI {

// The window layer with GTK 3 windows: each view is a modal dialog centred on the screen,
// run in a nested main loop (gtk_dialog_run), so a host that runs its own GTK main loop keeps
// it. Texts come from the message file in the current language. Main thread only.
//
// The windows are in the window module (GtkWindowsModule.h) beside this module, loaded on the
// first Create that finds a display and kept loaded for good; without a display nothing of
// GTK is loaded.
class GtkToolkit : public DialogToolkit {
public:
    // The toolkit when $DISPLAY or $WAYLAND_DISPLAY names a display, the window module loads
    // and GTK is, or can be, initialised on the display (gtk_init_check, once per process; a
    // host that initialised GTK keeps its own setup); null otherwise, with the reason logged
    // when a display was named.
    static std::unique_ptr<GtkToolkit> Create();

protected:
    explicit GtkToolkit(const GtkWindowsTable& windows) : windows_(windows) {}

    std::vector<std::size_t> ChooseRowsImpl(const ChooserView& view) override;
    void ShowCertificateStatusImpl(const CertificateStatusView& view) override;
    void ShowSignaturesImpl(const SignaturesView& view) override;
    bool AskPasswordImpl(const PasswordPromptView& view, std::string& password) override;
    bool AskKeyPasswordImpl(const KeyPasswordView& view, std::string& secret,
                            bool& remember) override;
    ConsentAnswer AskConsentImpl(const ConsentView& view) override;
    bool ShowProgressImpl(const ProgressView& view, const std::function<bool()>& finished) override;

private:
    const GtkWindowsTable& windows_;
};

}  // namespace UI
}  // namespace Platform

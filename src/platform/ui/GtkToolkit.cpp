#include "platform/ui/GtkToolkit.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/ui/GtkWindows.h"
#include "support/Logger.h"

namespace Platform {
namespace UI {

namespace {

bool DisplayNamed() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = getenv(variable);
        if (value && *value) return true;
    }
    return false;
}

// GTK is initialised once per process: a host that initialised it itself has a default
// display already and keeps its setup; otherwise it is done here without touching the host's
// locale. A failure is not kept: a display may come later.
bool GtkReady() {
    static bool initialised = false;
    if (initialised) return true;
    if (!DisplayNamed()) return false;
    if (!gdk_display_get_default()) {
        gtk_disable_setlocale();
        // The first connection to a display that has just started can fail; a second try
        // tells a passing failure from a display that is not there.
        if (!gtk_init_check(nullptr, nullptr) && !gtk_init_check(nullptr, nullptr)) {
            QLOG("GtkReady", "GTK cannot open the display: dialogs stay headless");
            return false;
        }
        // GTK cannot be unloaded once initialised; a host that unloads the module must not
        // take GTK with it.
        if (!dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            QLOG("GtkReady", "GTK could not be kept loaded");
    }
    initialised = true;
    return true;
}

}  // namespace

std::unique_ptr<GtkToolkit> GtkToolkit::Create() {
    if (!GtkReady()) return nullptr;
    return std::unique_ptr<GtkToolkit>(new GtkToolkit());
}

std::vector<std::size_t> GtkToolkit::ChooseRowsImpl(const ChooserView& view) {
    return GtkWindows::RunChooser(view);
}

void GtkToolkit::ShowCertificateStatusImpl(const CertificateStatusView& view) {
    GtkWindows::RunCertificateStatus(view);
}

void GtkToolkit::ShowSignaturesImpl(const SignaturesView& view) { GtkWindows::RunSignatures(view); }

bool GtkToolkit::AskPasswordImpl(const PasswordPromptView& view, std::string& password) {
    return GtkWindows::RunPasswordPrompt(view, password);
}

bool GtkToolkit::AskKeyPasswordImpl(const KeyPasswordView& view, std::string& secret,
                                    bool& remember) {
    return GtkWindows::RunKeyPassword(view, secret, remember);
}

ConsentAnswer GtkToolkit::AskConsentImpl(const ConsentView& view) {
    return GtkWindows::RunConsent(view);
}

bool GtkToolkit::ShowProgressImpl(const ProgressView& view, const std::function<bool()>& finished) {
    return GtkWindows::RunProgress(view, finished);
}

}  // namespace UI
}  // namespace Platform

#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/DialogToolkit.h"

// The GTK windows live in a shared object of their own beside the plug-in module, loaded only
// when a window is to be drawn: GTK and the libraries under it are then never mapped in a
// process that shows no window. GtkToolkit loads it and reaches the windows through this table.
namespace Platform {
namespace UI {

// The file name of the window module, in the folder of the module that loads it.
inline constexpr char kGtkWindowsFile[] = "quorvex-gtk.so";
// Its one exported symbol: `const GtkWindowsTable* QuorvexGtkWindows()`.
inline constexpr char kGtkWindowsEntry[] = "QuorvexGtkWindows";
// Changes whenever the table does, so that a stale module beside a newer plug-in is refused.
inline constexpr int kGtkWindowsVersion = 1;

// Message `number` in the current language; the window module has no message file of its own.
using MessageText = std::string (*)(int number);

// Each window function shows its view modally, as the DialogToolkit method of the same name
// says. Main thread only, after `start` succeeded.
struct GtkWindowsTable {
    int version;
    // Makes GTK ready on the display of $DISPLAY or $WAYLAND_DISPLAY (gtk_init_check, once
    // per process; a host that initialised GTK keeps its own setup). False with `failure`
    // saying why; a later call tries again.
    bool (*start)(MessageText text, std::string& failure);
    std::vector<std::size_t> (*chooseRows)(const ChooserView& view);
    void (*showCertificateStatus)(const CertificateStatusView& view);
    void (*showSignatures)(const SignaturesView& view);
    bool (*askPassword)(const PasswordPromptView& view, std::string& password);
    bool (*askKeyPassword)(const KeyPasswordView& view, std::string& secret, bool& remember);
    ConsentAnswer (*askConsent)(const ConsentView& view);
    bool (*showProgress)(const ProgressView& view, const std::function<bool()>& finished);
};

}  // namespace UI
}  // namespace Platform

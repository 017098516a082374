// The entry of the window module (quorvex-gtk.so): GTK's start and the windows of
// GtkWindows.h behind the table GtkToolkit loads.
#include "platform/ui/GtkWindowsModule.h"

#include <gtk/gtk.h>

#include "platform/ui/GtkSupport.h"
#include "platform/ui/GtkWindows.h"

namespace Platform {
namespace UI {

namespace {

// GTK is initialised once per process: a host that initialised it itself has a default
// display already and keeps its setup; otherwise it is done here without touching the host's
// locale. A failure is not kept: a display may come later. GTK cannot be unloaded once
// initialised; GtkToolkit keeps this module, and GTK with it, loaded for good.
bool Start(MessageText text, std::string& failure) {
    static bool initialised = false;
    GtkSupport::SetMessageText(text);
    if (initialised) return true;
    if (!gdk_display_get_default()) {
        gtk_disable_setlocale();
        // The first connection to a display that has just started can fail; a second try
        // tells a passing failure from a display that is not there.
        if (!gtk_init_check(nullptr, nullptr) && !gtk_init_check(nullptr, nullptr)) {
            failure = "GTK cannot open the display";
            return false;
        }
    }
    initialised = true;
    return true;
}

const GtkWindowsTable kTable = {
    kGtkWindowsVersion,         Start,
    GtkWindows::RunChooser,     GtkWindows::RunCertificateStatus,
    GtkWindows::RunSignatures,  GtkWindows::RunPasswordPrompt,
    GtkWindows::RunKeyPassword, GtkWindows::RunConsent,
    GtkWindows::RunProgress,
};

}  // namespace

}  // namespace UI
}  // namespace Platform

extern "C" __attribute__((visibility("default"))) const Platform::UI::GtkWindowsTable*
QuorvexGtkWindows() {
    return &Platform::UI::kTable;
}

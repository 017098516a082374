/*
 * Chooses and starts the GTK window layer: Create requires a named display, loads the window
 * module with dlopen and checks its table, then asks the module to start GTK, and returns a
 * toolkit only when all three succeed. Each Impl method passes its view unchanged to the matching
 * function of that table. The table reference stays valid for the toolkit's life because a loaded
 * module is kept in memory for good.
 */
#include "platform/ui/GtkToolkit.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/ModulePath.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"

namespace Platform {
namespace UI {

namespace {

bool DisplayNamed() {
    // A variable that is set but empty does not count as a display.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = getenv(variable);
        if (value && *value) return true;
    }
    return false;
}

std::string MessageInCurrentLanguage(int number) {
    // Handed to the window module as its MessageText, so windows read texts from this module's
    // message file.
    return MsgLoaderFile::Instance()->Message(number);
}

// The window module's table, loaded once. It is never unloaded (RTLD_NODELETE): GTK cannot be
// unloaded once initialised, and a host that unloads the plug-in must not take GTK with it. A
// failure is not kept: the module may be installed later.
const GtkWindowsTable* LoadWindows() {
    // Only a loaded table is cached; each failure returns before assignment, so the next Create
    // tries dlopen again.
    static const GtkWindowsTable* loaded = nullptr;
    if (loaded) return loaded;
    const std::string path = ModuleDirectory() + "/" + kGtkWindowsFile;
    // RTLD_NOW resolves every symbol at load, so a module whose libraries are missing fails here
    // rather than while a dialog is open; RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        const char* reason = dlerror();
        QLOG("GtkToolkit", "The window module %s cannot be loaded (%s): dialogs are cancelled",
             path.c_str(), reason ? reason : "unknown reason");
        return nullptr;
    }
    using Entry = const GtkWindowsTable* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, kGtkWindowsEntry));
    const GtkWindowsTable* table = entry ? entry() : nullptr;
    // A missing entry symbol, a null table or a version other than kGtkWindowsVersion all refuse
    // the module.
    if (!table || table->version != kGtkWindowsVersion) {
        QLOG("GtkToolkit",
             "The window module %s is not the one of this plug-in: dialogs are cancelled",
             path.c_str());
        dlclose(module);
        return nullptr;
    }
    loaded = table;
    return loaded;
}

}  // namespace

std::unique_ptr<GtkToolkit> GtkToolkit::Create() {
    if (!DisplayNamed()) return nullptr;
    const GtkWindowsTable* windows = LoadWindows();
    if (!windows) return nullptr;
    std::string failure;
    // A failed start is not remembered either: a later Create calls start again.
    if (!windows->start(MessageInCurrentLanguage, failure)) {
        QLOG("GtkToolkit", "%s: dialogs stay headless", failure.c_str());
        return nullptr;
    }
    // The constructor is protected, so std::make_unique cannot reach it and new is used directly.
    return std::unique_ptr<GtkToolkit>(new GtkToolkit(*windows));
}

std::vector<std::size_t> GtkToolkit::ChooseRowsImpl(const ChooserView& view) {
    return windows_.chooseRows(view);
}

void GtkToolkit::ShowCertificateStatusImpl(const CertificateStatusView& view) {
    windows_.showCertificateStatus(view);
}

void GtkToolkit::ShowSignaturesImpl(const SignaturesView& view) { windows_.showSignatures(view); }

bool GtkToolkit::AskPasswordImpl(const PasswordPromptView& view, std::string& password) {
    return windows_.askPassword(view, password);
}

bool GtkToolkit::AskKeyPasswordImpl(const KeyPasswordView& view, std::string& secret,
                                    bool& remember) {
    return windows_.askKeyPassword(view, secret, remember);
}

ConsentAnswer GtkToolkit::AskConsentImpl(const ConsentView& view) {
    return windows_.askConsent(view);
}

bool GtkToolkit::ShowProgressImpl(const ProgressView& view, const std::function<bool()>& finished) {
    return windows_.showProgress(view, finished);
}

}  // namespace UI
}  // namespace Platform

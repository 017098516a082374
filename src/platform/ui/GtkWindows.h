#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/DialogToolkit.h"

// The GTK windows of GtkToolkit, one function per view: each shows its modal window and
// returns when the user closed it, with the answer GtkToolkit's method documents. Main thread
// only, with GTK initialised.
namespace Platform {
namespace UI {
namespace GtkWindows {

// The chooser (GtkChooser.cpp): OK with no row keeps it open; Cancel and Escape choose
// nothing; the close box keeps the current selection; a double click or Enter on a row chooses
// that row; "Show certificate" shows the selected row's details.
std::vector<std::size_t> RunChooser(const ChooserView& view);

// The status windows (GtkStatusWindows.cpp).
void RunCertificateStatus(const CertificateStatusView& view);
void RunSignatures(const SignaturesView& view);

// The prompts (GtkPrompts.cpp). The password prompt with a repeat field stays open until both
// entries agree (or it is cancelled). The consent prompt has Deny focused; the close box and
// Escape are no answer. The progress window polls `finished` from a timer.
bool RunPasswordPrompt(const PasswordPromptView& view, std::string& password);
ConsentAnswer RunConsent(const ConsentView& view);
// The key password or PIN prompt (GtkKeyPassword.cpp).
bool RunKeyPassword(const KeyPasswordView& view, std::string& secret, bool& remember);
bool RunProgress(const ProgressView& view, const std::function<bool()>& finished);

}  // namespace GtkWindows
}  // namespace UI
}  // namespace Platform

/*
 * Asks through the window layer whether a site may use the plug-in. It fills a consent view with
 * message numbers and the site name and returns the toolkit's answer unchanged.
 */
#include "dialogs/ConsentDlg.h"

#include <utility>

#include "dialogs/DialogSupport.h"
#include "support/Logger.h"

ConsentDlg::ConsentDlg(std::unique_ptr<::Platform::UI::DialogToolkit> toolkit)
    : toolkit_(toolkit ? std::move(toolkit) : ::Platform::UI::CreateDialogToolkit()) {}

::Platform::UI::ConsentAnswer ConsentDlg::Ask(const std::string& site) {
    QLOG("Ask", "Asking whether %s may use the plug-in", site.c_str());
    ::Platform::UI::ConsentView view;
    view.title = DialogMessages::kConsentTitle;
    view.prompt = DialogMessages::kConsentPrompt;
    view.allowButton = DialogMessages::kConsentAllow;
    view.denyButton = DialogMessages::kConsentDeny;
    view.site = site;
    return toolkit_->AskConsent(view);
}

#pragma once

#include <memory>
#include <string>

#include "platform/ui/DialogToolkit.h"

// The consent prompt: "Allow SITE to use your certificates and files?" (message 600) with
// the buttons Allow (602) and Deny (603) under the title 604, in the message loader's current
// language. Main thread only.
class ConsentDlg {
public:
    // Over `toolkit` (null: CreateDialogToolkit()).
    explicit ConsentDlg(std::unique_ptr<::Platform::UI::DialogToolkit> toolkit = nullptr);

    ::Platform::UI::ConsentAnswer Ask(const std::string& site);

private:
    std::unique_ptr<::Platform::UI::DialogToolkit> toolkit_;
};

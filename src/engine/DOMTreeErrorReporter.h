#pragma once

#include <string>
#include <xercesc/sax/ErrorHandler.hpp>

// The parser's error handler during one parseXML: collects a readable report of the errors
// the parser meets. A non-fatal error replaces the collected text, a fatal error is added to
// it, each as printErrorMsg gives it followed by "\r\n\r\n"; so after a parse the text holds
// the last non-fatal error followed by the fatal errors after it. Warnings are ignored.
// Owned by whoever installs it, which must uninstall it before destroying it. One thread.
class DOMTreeErrorReporter : public xercesc::ErrorHandler {
public:
    DOMTreeErrorReporter() = default;
    ~DOMTreeErrorReporter() override = default;
    DOMTreeErrorReporter(const DOMTreeErrorReporter&) = delete;
    DOMTreeErrorReporter& operator=(const DOMTreeErrorReporter&) = delete;

    void warning(const xercesc::SAXParseException& exc) override;
    void error(const xercesc::SAXParseException& exc) override;
    void fatalError(const xercesc::SAXParseException& exc) override;
    // Clears the errors-seen flag; the collected text stays.
    void resetErrors() override;

    bool getSawErrors() const { return sawErrors_; }
    const std::string& getErrorText() const { return errorText_; }

private:
    bool sawErrors_ = false;
    std::string errorText_;
};

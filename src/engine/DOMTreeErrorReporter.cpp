/*
 * Marks that the parser reported errors and keeps their printErrorMsg texts for the caller;
 * warnings change nothing.
 */
#include "engine/DOMTreeErrorReporter.h"

#include "engine/DocumentIO.h"

void DOMTreeErrorReporter::warning(const xercesc::SAXParseException&) {}

void DOMTreeErrorReporter::error(const xercesc::SAXParseException& exc) {
    sawErrors_ = true;
    // Assignment, not append: any text collected before this error is dropped.
    errorText_ = printErrorMsg(exc) + "\r\n\r\n";
}

void DOMTreeErrorReporter::fatalError(const xercesc::SAXParseException& exc) {
    sawErrors_ = true;
    errorText_ += printErrorMsg(exc) + "\r\n\r\n";
}

void DOMTreeErrorReporter::resetErrors() { sawErrors_ = false; }

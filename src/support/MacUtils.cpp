/*
 * Passes UTF-8 text straight through as the platform string, turning a null C string into empty
 * text; message numbers go through the process-wide message loader.
 */
#include "support/MacUtils.h"

#include "support/MsgLoader.h"

std::string MacUtils::NSStringToString(const PlatformString& text) { return text; }

MacUtils::PlatformString MacUtils::StringToNSString(const std::string& text) { return text; }

std::string MacUtils::CFStringToString(const char* text) { return text ? text : ""; }

MacUtils::PlatformString MacUtils::LoadString(int number) {
    return MsgLoaderFile::Instance()->Message(number);
}

MacUtils::PlatformString MacUtils::IdToCFString(int number) { return LoadString(number); }

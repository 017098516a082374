/*
 * Helpers every engine operation shares: the version text, the release of the output buffer, the
 * option-bit test, result setup and error recording that keeps the first error of an operation.
 */
#include "engine/QvexCode.h"

#include <cstring>

#include "engine/QvexCertInfo.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"

namespace {
const char kVersionText[] = "1.2.27.0";
// Changing the literal without kQvexVersionSize, or the reverse, stops the build.
static_assert(sizeof(kVersionText) == kQvexVersionSize, "version text and its size agree");
}  // namespace

void getVersionX(char* out) {
    QLOG("getVersionX", "\n\nEntering getVersionX...");
    // Copies the NUL too, since sizeof counts it.
    memcpy(out, kVersionText, sizeof(kVersionText));
}

void FreeStringX(char* xml) { delete[] xml; }

void DropOutputOnFailure(_QUORVEX_RESULT& result) {
    if (result.error == QVEX_RESULT_SUCCESS) return;
    FreeStringX(result.cXML);
    result.cXML = nullptr;
    result.xmlLength = 0;
}

bool isOutputType(int32_t outputType, int32_t bits) {
    // The unsigned casts make the high bit test like any other.
    return (static_cast<uint32_t>(outputType) & static_cast<uint32_t>(bits)) != 0;
}

void InitResult(_QUORVEX_RESULT& result, bool certStatusUnknown) {
    result = _QUORVEX_RESULT{};
    result.error = QVEX_RESULT_SUCCESS;
    // Four characters and a NUL fit the status field whole.
    if (certStatusUnknown) QvexCertInfo::StringToField("XXXX", result.certInfo[0].status);
}

void SetErrorCode(_QUORVEX_RESULT& result, int code, const char* message) {
    if (!message) message = "";
    if (code != QVEX_RESULT_SUCCESS)
        QLOG("SetErrorCode", "*** Quorvex Error occured with code %d , message %s", code, message);
    // A success code on a still-successful result also rewrites the message.
    if (result.error != QVEX_RESULT_SUCCESS) return;
    result.error = static_cast<int16_t>(code);
    QvexCertInfo::StringToField(message, result.errorMessage);
}

void SetErrorCode(_QUORVEX_RESULT& result, int code, const std::string& message) {
    SetErrorCode(result, code, message.c_str());
}

void SetErrorCode(_QUORVEX_RESULT& result, int code, int messageNumber, int16_t /*language*/) {
    std::string text;
    // The text is logged here and again by the call below.
    MsgLoaderFile::Instance()->LoadMessage(messageNumber, text);
    if (code != QVEX_RESULT_SUCCESS)
        QLOG("SetErrorCode", "*** Quorvex Error occured with code %d, message %s", code,
             text.c_str());
    SetErrorCode(result, code, text);
}

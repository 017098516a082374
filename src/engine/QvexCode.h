#pragma once

// The engine unit: plain functions the script layer calls, and the helpers every engine
// operation shares. Records and codes are in QvexRecords.h; certificate entries are filled
// by QvexCertInfo. Main thread only; nothing here throws but std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/DocumentIO.h"
#include "engine/IDGenerator.h"
#include "engine/NodePaths.h"
#include "engine/QvexRecords.h"

// Bytes getVersionX writes: "1.2.27.0" and its NUL.
constexpr std::size_t kQvexVersionSize = 9;

// Writes the plug-in version text "1.2.27.0" and its NUL to `out`, which must hold at
// least kQvexVersionSize bytes and must not be null. Main thread.
void getVersionX(char* out);

// Releases a result's cXML buffer (allocated with new[]); null is ignored.
void FreeStringX(char* xml);

// A failed operation hands back no document: releases cXML of a result whose error is not
// success, leaving cXML null and xmlLength 0.
void DropOutputOnFailure(_QUORVEX_RESULT& result);

// Whether any of `bits` is set in the option word.
bool isOutputType(int32_t outputType, int32_t bits);

// A text field of a parameter record as a string (a null field reads as empty).
inline std::string RecordText(const char* field) { return field ? field : std::string(); }

// The result an operation starts from: all zero, `error` QVEX_RESULT_SUCCESS, no cXML, no
// entries. `certStatusUnknown` (signing, encryption, decryption) makes the first
// certificate entry's status "XXXX".
void InitResult(_QUORVEX_RESULT& result, bool certStatusUnknown);

// Records an error: logs it (unless `code` is QVEX_RESULT_SUCCESS) and, while the result
// still reads success, stores `code` and `message` cut to 198 bytes like every fixed field
// (null reads as ""). The first error of an operation is the one reported; later calls
// only log.
void SetErrorCode(_QUORVEX_RESULT& result, int code, const char* message);
void SetErrorCode(_QUORVEX_RESULT& result, int code, const std::string& message);
// The same with the text of message `messageNumber` in the message loader's current
// language ("??? " when the file has none); the error is logged twice. `language` is not
// used: every operation has already made its record's language the current one.
void SetErrorCode(_QUORVEX_RESULT& result, int code, int messageNumber, int16_t language);

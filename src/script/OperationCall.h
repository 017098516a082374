#pragma once

// The common path of npQvex's operation methods, built once. An operation method logs
// nothing itself and calls Run with its name and its engine function, for instance
//     return OperationCall::Run("sign", GetNPP(), args, count, result, &signX);
// Run then:
// 1. logs "Entering function" under `name`;
// 2. rejects the call (false) unless there is exactly one argument and it is an object made
//    with the parameter class of the engine function (snpProp_NPClass for a _QUORVEX_PROP,
//    snpTSProp_NPClass for a _QUORVEX_TS_PROP), and none of its texts holds a NUL byte;
// 3. fills the record from the object (its texts borrowed for the call) and asks CheckSite
//    in the record's language; a refused page gets the refusal as its result, and the
//    engine function is not called;
// 4. otherwise calls the engine function, with the object's IdAttributeName where it takes
//    one;
// 5. makes `result` a new npResult loaded from the returned record, or null when it cannot
//    be created, and frees the record's cXML with FreeStringX on every path; true.
// Failures of the operation itself are in the result object, never a rejection.
// Main thread only; the call blocks for the whole operation.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/QvexRecords.h"
#include "platform/npapi/NPRuntime.h"

namespace OperationCall {

using PropOperation = _QUORVEX_RESULT (*)(_QUORVEX_PROP prop);
using IdPropOperation = _QUORVEX_RESULT (*)(_QUORVEX_PROP prop, const char* idAttributeName);
using TSPropOperation = _QUORVEX_RESULT (*)(_QUORVEX_TS_PROP prop);

// Why a page may not use the plug-in: a result code and its message.
struct Refusal {
    int code;
    std::string message;
};

// The consent check every method of the plug-in object runs before it does anything: the
// page's site (PageOrigin) as Platform::AccessPolicy rules; when the rules do not know the
// site, the user is asked once (ConsentDlg, in `language`) and the answer is remembered.
// Empty when the page may go on; otherwise -70 with message 601 in `language`.
std::optional<Refusal> CheckSite(NPP npp, int16_t language);

// For methods without a result object (selectDefaultCert, saveToFile): makes the refusal
// the script exception "Quorvex error CODE: MESSAGE" of `object` and returns false (the
// call is rejected).
bool Reject(NPObject* object, const Refusal& refusal);

bool Run(const char* name, NPP npp, const NPVariant* args, uint32_t count, NPVariant* result,
         PropOperation operation);
bool Run(const char* name, NPP npp, const NPVariant* args, uint32_t count, NPVariant* result,
         IdPropOperation operation);
bool Run(const char* name, NPP npp, const NPVariant* args, uint32_t count, NPVariant* result,
         TSPropOperation operation);

}  // namespace OperationCall

#pragma once

// Script values and NPAPI variants, both ways, the way a browser converts them:
// - plug-in objects appear in script as Proxy objects whose property reads, writes and
//   method calls go to the NPObject; each proxy holds one reference, released when the
//   proxy is collected or by ReleaseScriptReferences;
// - script objects passed to the plug-in become host NPObjects (never objects of the
//   plug-in's classes) that read and call the script object;
// - integers in int32 range pass as int32, other numbers as doubles; strings as UTF-8;
//   undefined and null as void and null.
// A call or property access the plug-in rejects, or one during which it set an exception,
// throws an Error in script. Main thread only.

#include <duktape.h>

#include "platform/npapi/NPRuntime.h"

namespace host {

// Binds the bridge to the heap the page script runs in.
void AttachBridge(duk_context* ctx);
// Releases every reference script values hold on plug-in objects; afterwards proxies
// throw. Call before destroying the heap.
void ReleaseScriptReferences();
// Forgets the heap (after it was destroyed); host objects the plug-in still holds then
// answer every call with false.
void DetachBridge();

// Whether `object` is a host object that stands for a script value.
bool IsScriptObject(const NPObject* object);

// Pushes a proxy for `object` that adopts one reference the caller owned.
void PushAdoptedObject(duk_context* ctx, NPObject* object);
// Pushes the script value of `variant`; the variant stays the caller's.
void PushVariant(duk_context* ctx, const NPVariant& variant);
// Makes `variant` the value at `index`; the caller releases it with ReleaseVariantValue.
void ToVariant(duk_context* ctx, duk_idx_t index, NPVariant& variant);

}  // namespace host

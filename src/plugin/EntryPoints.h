#pragma once

// The module's exported entry points: the only symbols npquorvex.so exports.

#include "platform/npapi/NPFunctions.h"

#define QUORVEX_EXPORT __attribute__((visibility("default")))

extern "C" {

// Brings the module up: log banner, the browser table check and copy (NPEngine), the
// plug-in table when the host passes one (Linux hosts do), the XML libraries, the message
// texts. 3 for an unusable browser or plug-in table (nothing after the failed step is
// started), 1 when an XML library fails to start, else 0.
QUORVEX_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);

// Fills the plug-in table: version 25, the instance callbacks, no Java class. Only slots
// that lie wholly within the table's `size` are written. 3, writing nothing, for a null
// table or a size below 116.
QUORVEX_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* pluginFuncs);

// Releases the message texts, stops the XML libraries and closes the log. Always 0.
QUORVEX_EXPORT NPError NP_Shutdown();

// "application/quorvex11:xmldsig:" and the description, for hosts that ask.
QUORVEX_EXPORT const char* NP_GetMIMEDescription();

// The plug-in's name (1) and description (2) before any instance exists; 9 for other
// variables or a null `value`.
QUORVEX_EXPORT NPError NP_GetValue(void* future, NPPVariable variable, void* value);

}  // extern "C"

// The smallest plug-in table NP_GetEntryPoints accepts.
constexpr uint16_t kMinPluginTableSize = 116;

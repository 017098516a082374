#pragma once

// The per-instance callbacks the module places in the browser's NPPluginFuncs. Each
// answers 2 (invalid instance) for a null NPP where it returns an NPError. Main thread.

#include "platform/npapi/NPFunctions.h"

// Creates the PluginInstance in pdata; mode and embed arguments are ignored. 5 when the
// instance cannot be created.
NPError NPP_New(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                char* argv[], NPSavedData* saved);
// Destroys the PluginInstance in pdata (releasing its scriptable object).
NPError NPP_Destroy(NPP instance, NPSavedData** save);
// 1 for a null window, else 0.
NPError NPP_SetWindow(NPP instance, NPWindow* window);
NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                      uint16_t* stype);
NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname);
// Accepts any amount.
int32_t NPP_WriteReady(NPP instance, NPStream* stream);
// Discards the data and reports all of it consumed.
int32_t NPP_Write(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer);
void NPP_Print(NPP instance, NPPrint* platformPrint);
// Handles nothing (0).
int16_t NPP_HandleEvent(NPP instance, void* event);
void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData);
// Name (1), description (2) and the scriptable object (15, a new reference for the
// caller); 1 for any other variable, a missing instance or a null `value`.
NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value);
NPError NPP_SetValue(NPP instance, NPNVariable variable, void* value);

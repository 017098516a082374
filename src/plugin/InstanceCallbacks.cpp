/*
 * Per-instance callbacks. Only NPP_New, NPP_Destroy and NPP_GetValue touch the PluginInstance,
 * which lives in the NPP's pdata from NPP_New until NPP_Destroy. The others log their name and
 * give a fixed answer, so streams are accepted and their data thrown away, and windows, events,
 * printing and notifications are ignored.
 */
#include "plugin/InstanceCallbacks.h"

#include <new>

#include "plugin/PluginInfo.h"
#include "plugin/PluginInstance.h"
#include "support/Logger.h"

namespace {

void Enter(const char* function) { QLOG(function, "Entering function"); }

}  // namespace

NPError NPP_New(NPMIMEType, NPP instance, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
    Enter("NPP_New");
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    // Non-throwing new turns a failed allocation into null, which is answered as
    // NPERR_OUT_OF_MEMORY_ERROR with pdata left untouched.
    PluginInstance* plugin = new (std::nothrow) PluginInstance(instance);
    if (!plugin) return NPERR_OUT_OF_MEMORY_ERROR;
    instance->pdata = plugin;
    return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
    Enter("NPP_Destroy");
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    // Deleting null does nothing, so a failed NPP_New or a repeated destroy does no harm; clearing
    // pdata makes a later NPP_GetValue answer NPERR_GENERIC_ERROR.
    delete static_cast<PluginInstance*>(instance->pdata);
    instance->pdata = nullptr;
    return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
    Enter("NPP_SetWindow");
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    if (!window) return NPERR_GENERIC_ERROR;
    return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream*, NPBool, uint16_t*) {
    Enter("NPP_NewStream");
    return instance ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

NPError NPP_DestroyStream(NPP instance, NPStream*, NPReason) {
    Enter("NPP_DestroyStream");
    return instance ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

void NPP_StreamAsFile(NPP, NPStream*, const char*) { Enter("NPP_StreamAsFile"); }

int32_t NPP_WriteReady(NPP instance, NPStream*) {
    Enter("NPP_WriteReady");
    // A large fixed count, so the browser may hand over as much as it has in each NPP_Write.
    return instance ? 0x0FFFFFFF : NPERR_INVALID_INSTANCE_ERROR;
}

int32_t NPP_Write(NPP instance, NPStream*, int32_t, int32_t len, void*) {
    Enter("NPP_Write");
    // Returning `len` tells the browser that every byte was consumed.
    return instance ? len : NPERR_INVALID_INSTANCE_ERROR;
}

void NPP_Print(NPP, NPPrint*) { Enter("NPP_Print"); }

int16_t NPP_HandleEvent(NPP, void*) {
    Enter("NPP_HandleEvent");
    // 0 reports the event as not handled.
    return 0;
}

void NPP_URLNotify(NPP, const char*, NPReason, void*) { Enter("NPP_URLNotify"); }

NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
    Enter("NPP_GetValue");
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    auto* plugin = static_cast<PluginInstance*>(instance->pdata);
    if (!plugin || !value) return NPERR_GENERIC_ERROR;
    switch (variable) {
        case NPPVpluginNameString:
            *static_cast<const char**>(value) = kPluginName;
            return NPERR_NO_ERROR;
        case NPPVpluginDescriptionString:
            *static_cast<const char**>(value) = kPluginDescription;
            return NPERR_NO_ERROR;
        case NPPVpluginScriptableNPObject:
            *static_cast<NPObject**>(value) = plugin->GetScriptableObject();
            return NPERR_NO_ERROR;
        default:
            return NPERR_GENERIC_ERROR;
    }
}

NPError NPP_SetValue(NPP instance, NPNVariable, void*) {
    Enter("NPP_SetValue");
    return instance ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

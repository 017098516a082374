#pragma once

#include "platform/npapi/NPRuntime.h"

// One embedded plug-in element: created by NPP_New, stored in the NPP's pdata, destroyed
// by NPP_Destroy. Main thread only.
class PluginInstance {
public:
    // `npp` is the browser's instance; it outlives this object.
    explicit PluginInstance(NPP npp);
    // Releases the instance's reference to its scriptable object, if one was made.
    ~PluginInstance();

    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // The instance's npQvex object, created on the first call (the instance keeps that
    // first reference). Every caller receives its own reference, which it releases.
    // Null when the object cannot be created.
    NPObject* GetScriptableObject();

private:
    NPP npp_;
    NPObject* scriptable_ = nullptr;
};

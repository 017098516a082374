/*
 * Owns the one scriptable object of an embedded element: it is created lazily on the first
 * request, each caller gets an extra reference, and the destructor drops the reference the
 * instance keeps.
 */
#include "plugin/PluginInstance.h"

#include "plugin/BrowserFuncs.h"
#include "plugin/NPClasses.h"
#include "support/Logger.h"

PluginInstance::PluginInstance(NPP npp) : npp_(npp) {
    QLOG("PluginInstance", "*** Constructor, object %p", static_cast<void*>(this));
}

PluginInstance::~PluginInstance() {
    QLOG("~PluginInstance", "*** Destructor, object %p", static_cast<void*>(this));
    if (scriptable_) NPN_ReleaseObject(scriptable_);
}

NPObject* PluginInstance::GetScriptableObject() {
    if (!scriptable_) {
        scriptable_ = NPN_CreateObject(npp_, &snpQvex_NPClass);
        if (!scriptable_) return nullptr;
    }
    // This retain runs even right after creation: the creation reference stays in scriptable_, and
    // the caller gets a second one.
    return NPN_RetainObject(scriptable_);
}

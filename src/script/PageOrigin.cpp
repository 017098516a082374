#include "script/PageOrigin.h"

#include <memory>

#include "platform/AccessPolicy.h"
#include "plugin/BrowserFuncs.h"
#include "plugin/NPUtils.h"

namespace PageOrigin {
namespace {

struct ObjectRelease {
    void operator()(NPObject* object) const { NPN_ReleaseObject(object); }
};
using ObjectRef = std::unique_ptr<NPObject, ObjectRelease>;

// The object held by the property `name` of `object`; null when it is not an object.
ObjectRef ObjectProperty(NPP npp, NPObject* object, const char* name) {
    NPVariant value;
    VoidToNPVariant(value);
    if (!NPN_GetProperty(npp, object, NPN_GetStringIdentifier(name), &value)) return nullptr;
    if (value.type != NPVariantType_Object) {
        NPN_ReleaseVariantValue(&value);
        return nullptr;
    }
    // The variant's reference becomes ours.
    return ObjectRef(value.value.objectValue);
}

}  // namespace

std::string Of(NPP npp) {
    NPObject* windowObject = nullptr;
    if (NPN_GetValue(npp, NPNVWindowNPObject, &windowObject) != NPERR_NO_ERROR || !windowObject)
        return std::string();
    const ObjectRef window(windowObject);
    const ObjectRef location = ObjectProperty(npp, window.get(), "location");
    if (!location) return std::string();
    NPVariant href;
    VoidToNPVariant(href);
    if (!NPN_GetProperty(npp, location.get(), NPN_GetStringIdentifier("href"), &href))
        return std::string();
    std::string url;
    if (href.type == NPVariantType_String) NPUtils::VariantToString(&href, url);
    NPN_ReleaseVariantValue(&href);
    // A NUL would cut the address short of what the browser meant.
    if (url.find('\0') != std::string::npos) return std::string();
    return Platform::AccessPolicy::OriginOf(url);
}

}  // namespace PageOrigin

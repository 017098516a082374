#include "script/npQvex.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "engine/QvexCode.h"
#include "plugin/NPClasses.h"
#include "plugin/NPUtils.h"
#include "script/ScriptValues.h"
#include "support/Logger.h"

namespace {

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool IsString(const NPVariant& value) { return value.type == NPVariantType_String; }

// A factory method: no argument, a new empty object of `cls`.
bool CreateEmpty(const char* name, NPP npp, NPClass& cls, uint32_t count, NPVariant* result) {
    QLOG(name, "Entering function");
    if (count != 0) return false;
    ScriptValues::ReturnNewObject<Base>(npp, cls, result, [](Base&) {});
    return true;
}

}  // namespace

npQvex::npQvex(NPP npp) : Base(npp) {
    AddPropertyGet("version", &npQvex::GetVersion);
    AddPropertyGet("versionNumber", &npQvex::GetVersion);
    AddMethod("createPropObject", &npQvex::createPropObject);
    AddMethod("createTSPropObject", &npQvex::createTSPropObject);
    AddMethod("createCertInfoObject", &npQvex::createCertInfoObject);
    AddMethod("saveToFile", &npQvex::saveToFile);
}

npQvex::~npQvex() { QLOG("~npQvex", "*** Destructor, object %p", static_cast<void*>(this)); }

bool npQvex::GetVersion(NPVariant* result) {
    QLOG("GetVersion", "Entering function");
    char version[kQvexVersionSize];
    getVersionX(version);
    return NPUtils::StringToVariant(version, result);
}

bool npQvex::createPropObject(const NPVariant*, uint32_t count, NPVariant* result) {
    return CreateEmpty("createPropObject", GetNPP(), snpProp_NPClass, count, result);
}

bool npQvex::createTSPropObject(const NPVariant*, uint32_t count, NPVariant* result) {
    return CreateEmpty("createTSPropObject", GetNPP(), snpTSProp_NPClass, count, result);
}

bool npQvex::createCertInfoObject(const NPVariant*, uint32_t count, NPVariant* result) {
    return CreateEmpty("createCertInfoObject", GetNPP(), snpCertInfo_NPClass, count, result);
}

bool npQvex::saveToFile(const NPVariant* args, uint32_t count, NPVariant* result) {
    QLOG("saveToFile", "Entering function");
    if (count != 2 || (!IsString(args[0]) && !IsString(args[1]))) return false;

    std::string path;
    std::string content;
    NPUtils::VariantToString(&args[0], path);
    NPUtils::VariantToString(&args[1], content);
    // The system would open the path only up to a NUL: a different file than the page named.
    if (path.empty() || path.find('\0') != std::string::npos) return true;

    File file(fopen(path.c_str(), "wb"));
    if (!file) return true;
    const bool written = fwrite(content.data(), 1, content.size(), file.get()) == content.size();
    // Buffered bytes reach the file only when it is closed; a failure there is a failure.
    const bool closed = fclose(file.release()) == 0;
    BoolToNPVariant(written && closed, *result);
    return true;
}

NPObject* AllocatenpQvexObject(NPP npp, NPClass*) {
    try {
        return new npQvex(npp);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

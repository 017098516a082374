#include "script/OperationCall.h"

#include <memory>
#include <string>

#include "engine/QvexCode.h"
#include "plugin/NPClasses.h"
#include "script/ScriptValues.h"
#include "script/npProp.h"
#include "script/npResult.h"
#include "script/npTSProp.h"
#include "support/Logger.h"

namespace OperationCall {

namespace {

struct XmlFree {
    void operator()(char* xml) const { FreeStringX(xml); }
};

// `call` gets the parameter object and the record filled from it.
template <class Object, class Record, class Call>
bool RunWith(const char* name, NPP npp, const NPClass& parameterClass, const NPVariant* args,
             uint32_t count, NPVariant* result, Call call) {
    QLOG(name, "Entering function");
    if (count != 1 || !args) return false;
    const Object* object = ScriptValues::ObjectOf<Object>(args[0], parameterClass);
    if (!object || object->HasTextWithNul()) return false;

    Record record{};
    object->OutputToData(&record);
    const _QUORVEX_RESULT data = call(*object, record);
    // The result object keeps its own copy of the document.
    const std::unique_ptr<char[], XmlFree> xml(data.cXML);
    ScriptValues::ReturnNewObject<npResult>(npp, snpResult_NPClass, result,
                                            [&](npResult& loaded) { loaded.LoadFromData(&data); });
    return true;
}

}  // namespace

bool Run(const char* name, NPP npp, const NPVariant* args, uint32_t count, NPVariant* result,
         PropOperation operation) {
    return RunWith<npProp, _QUORVEX_PROP>(
        name, npp, snpProp_NPClass, args, count, result,
        [operation](const npProp&, const _QUORVEX_PROP& record) { return operation(record); });
}

bool Run(const char* name, NPP npp, const NPVariant* args, uint32_t count, NPVariant* result,
         IdPropOperation operation) {
    return RunWith<npProp, _QUORVEX_PROP>(
        name, npp, snpProp_NPClass, args, count, result,
        [operation](const npProp& object, const _QUORVEX_PROP& record) {
            const std::string idAttributeName = object.GetIdAttributeName();
            return operation(record, idAttributeName.c_str());
        });
}

bool Run(const char* name, NPP npp, const NPVariant* args, uint32_t count, NPVariant* result,
         TSPropOperation operation) {
    return RunWith<npTSProp, _QUORVEX_TS_PROP>(
        name, npp, snpTSProp_NPClass, args, count, result,
        [operation](const npTSProp&, const _QUORVEX_TS_PROP& record) { return operation(record); });
}

}  // namespace OperationCall

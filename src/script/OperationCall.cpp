/*
 * Implements the call path shared by operation methods. RunWith checks the single parameter
 * object, fills an engine record from it and runs the site check. It then either builds a refusal
 * result or calls the engine function, and wraps the outcome in a new npResult. The three Run
 * overloads only adapt each engine signature to RunWith's callable. CheckSite loads the access
 * policy on every call and may show the consent dialog, while Reject turns a refusal into a script
 * exception for methods that return no result object.
 */
#include "script/OperationCall.h"

#include <memory>
#include <string>
#include <utility>

#include "dialogs/ConsentDlg.h"
#include "engine/QvexCode.h"
#include "platform/AccessPolicy.h"
#include "plugin/BrowserFuncs.h"
#include "plugin/NPClasses.h"
#include "script/PageOrigin.h"
#include "script/ScriptValues.h"
#include "script/npProp.h"
#include "script/npResult.h"
#include "script/npTSProp.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"

namespace OperationCall {

namespace {

// `call` gets the parameter object and the record filled from it.
template <class Object, class Record, class Call>
bool RunWith(const char* name, NPP npp, const NPClass& parameterClass, const NPVariant* args,
             uint32_t count, NPVariant* result, Call call) {
    QLOG(name, "Entering function");
    // The args pointer is checked as well as the count, so args[0] below is always readable.
    if (count != 1 || !args) return false;
    const Object* object = ScriptValues::ObjectOf<Object>(args[0], parameterClass);
    if (!object || object->HasTextWithNul()) return false;

    // Value-initialised so any field OutputToData leaves alone is zero.
    Record record{};
    object->OutputToData(&record);
    _QUORVEX_RESULT data{};
    // The language comes from the parameter object's lang, so the consent dialog and the refusal
    // message use the page's chosen language.
    if (const auto refusal = CheckSite(npp, record.lang)) {
        InitResult(data, false);
        SetErrorCode(data, refusal->code, refusal->message);
    } else {
        data = call(*object, record);
    }
    // The result object takes the document over; it is freed here when there is none.
    EngineXml xml(std::exchange(data.cXML, nullptr));
    ScriptValues::ReturnNewObject<npResult>(npp, snpResult_NPClass, result, [&](npResult& loaded) {
        loaded.LoadFromData(&data);
        loaded.TakeXml(std::move(xml), data.xmlLength);
    });
    // True even when result is null because the browser could not create the object.
    return true;
}

}  // namespace

std::optional<Refusal> CheckSite(NPP npp, int16_t language) {
    using Platform::AccessPolicy;
    const std::string origin = PageOrigin::Of(npp);
    // The policy is loaded afresh on every check, so an answer remembered by one call applies to
    // the next.
    AccessPolicy policy = AccessPolicy::Load();
    // The language is set before the dialog and the message lookup so that both use it.
    MsgLoaderFile::Instance()->SetLanguage(language);
    AccessPolicy::SiteStatus status = policy.Site(origin);
    if (status == AccessPolicy::SiteStatus::Ask) {
        const auto answer = ConsentDlg().Ask(origin);
        // NoAnswer leaves the status at Ask, which falls through to the refusal below without
        // remembering anything.
        if (answer != Platform::UI::ConsentAnswer::NoAnswer) {
            const bool allowed = answer == Platform::UI::ConsentAnswer::Allow;
            // A failed save is only logged: the answer still decides this call.
            if (!policy.RememberSite(origin, allowed))
                QLOG("CheckSite", "The answer for %s could not be saved", origin.c_str());
            status = allowed ? AccessPolicy::SiteStatus::Allowed : AccessPolicy::SiteStatus::Denied;
        }
    }
    // Only Allowed passes; Denied and an unanswered Ask both refuse.
    if (status == AccessPolicy::SiteStatus::Allowed) return std::nullopt;
    QLOG("CheckSite", "The site \"%s\" may not use the plug-in", origin.c_str());
    return Refusal{QVEX_RESULT_SITE_NOT_ALLOWED,
                   MsgLoaderFile::Instance()->Message(QVEX_MSG_SITE_NOT_ALLOWED)};
}

bool Reject(NPObject* object, const Refusal& refusal) {
    const std::string text =
        "Quorvex error " + std::to_string(refusal.code) + ": " + refusal.message;
    NPN_SetException(object, text.c_str());
    return false;
}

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
            // The id name is held in a local string, so the pointer passed to the engine function
            // stays valid for the whole call.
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

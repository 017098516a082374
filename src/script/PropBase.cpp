/*
 * Keeps a fixed-size table of certificate entries for parameter and result objects, sized by the
 * constructor flag and reached by script through infoCount, getCertInfo and setCertInfo.
 * setCertInfo copies an npCertInfo's current fields into an entry and extends the count.
 * getCertInfo wraps an in-use entry in a new npCertInfo. Writable bindings are registered only for
 * parameter objects.
 */
#include "script/PropBase.h"

#include "plugin/NPClasses.h"
#include "plugin/NPUtils.h"
#include "script/ScriptValues.h"
#include "script/npCertInfo.h"
#include "support/Logger.h"

namespace {

// The parameter table holds as many entries as the certs array of _QUORVEX_CERTS_INFO.
constexpr int kParameterCapacity = sizeof(_QUORVEX_CERTS_INFO::certs) / sizeof(_QUORVEX_CERT_INFO);

// An index argument; false for a number no int holds (NaN, infinities), which no entry has.
bool IndexOf(const NPVariant& value, int& index) { return NPUtils::VariantToInt(&value, index); }

}  // namespace

PropBase::PropBase(NPP npp, bool resultObject)
    : Base(npp),
      capacity_(resultObject ? kQvexResultEntries : kParameterCapacity),
      table_(new _QUORVEX_CERT_INFO[capacity_]()) {
    QLOG("PropBase", "*** Constructor, object %p", static_cast<void*>(this));
    AddPropertyGet("infoCount", &PropBase::GetInfoCount);
    AddMethod("getCertInfo", &PropBase::getCertInfo);
    // Result objects stop here with only the read side registered.
    if (resultObject) return;
    Properties().AddInt("outputType", &outputType_);
    Properties().AddInt("lang", &lang_);
    AddPropertySet("infoCount", &PropBase::SetInfoCount);
    AddMethod("setCertInfo", &PropBase::setCertInfo);
}

PropBase::~PropBase() { QLOG("~PropBase", "*** Destructor, object %p", static_cast<void*>(this)); }

bool PropBase::GetInfoCount(NPVariant* result) {
    Int32ToNPVariant(infoCount_, *result);
    return true;
}

bool PropBase::SetInfoCount(const NPVariant* value) {
    // A non-number rejects the write, but an unusable number is ignored with success: with
    // capacity 2, setting 1 stores 1, while 2, -1 or NaN leave the count unchanged.
    if (!ScriptValues::IsNumber(*value)) return false;
    int count = -1;
    if (IndexOf(*value, count) && count >= 0 && count < capacity_) infoCount_ = count;
    return true;
}

bool PropBase::setCertInfo(const NPVariant* args, uint32_t count, NPVariant*) {
    if (count != 2 || !ScriptValues::IsNumber(args[0]) || args[1].type != NPVariantType_Object)
        return false;
    int index = -1;
    // An index outside the table succeeds without touching the count or any entry.
    if (!IndexOf(args[0], index) || index < 0 || index >= capacity_) return true;
    // The count rises before the class check: a rejected object still leaves it raised.
    if (infoCount_ < index) infoCount_ = index;
    const npCertInfo* info = ScriptValues::ObjectOf<npCertInfo>(args[1], snpCertInfo_NPClass);
    if (!info) return false;
    info->OutputCert(&Entry(index));
    // The count grows only when the written entry is the next new one; rewriting an earlier entry
    // leaves it unchanged.
    if (infoCount_ == index) ++infoCount_;
    return true;
}

bool PropBase::getCertInfo(const NPVariant* args, uint32_t count, NPVariant* result) {
    if (count != 1 || !ScriptValues::IsNumber(args[0])) return false;
    int index = -1;
    // Null is set before the checks, so an entry not in use answers null while the call still
    // succeeds.
    NullToNPVariant(*result);
    if (!IndexOf(args[0], index) || index < 0 || index >= infoCount_ || index >= capacity_)
        return true;
    ScriptValues::ReturnNewObject<npCertInfo>(
        GetNPP(), snpCertInfo_NPClass, result,
        [&](npCertInfo& info) { info.AddCert(&Entry(index)); });
    return true;
}

#include "script/npResult.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/QvexCertInfo.h"
#include "plugin/NPClasses.h"
#include "plugin/NPUtils.h"
#include "script/ExactBytes.h"
#include "script/ScriptValues.h"
#include "script/npTSInfo.h"
#include "support/Logger.h"

npResult::npResult(NPP npp) : PropBase(npp, true) {
    QLOG("npResult", "*** Constructor, object %p", static_cast<void*>(this));
    Properties().AddString("xml", &xml_);
    Properties().AddString("errorMessage", &errorMessage_);
    Properties().AddInt("error", &error_);
    Properties().AddString("referenceURIs", &referenceURIs_);
    AddMethod("getTSInfo", &npResult::getTSInfo);
    AddPropertyGet("xmlBase64", &npResult::GetXmlBase64);
}

npResult::~npResult() { QLOG("~npResult", "*** Destructor, object %p", static_cast<void*>(this)); }

void npResult::LoadFromData(const _QUORVEX_RESULT* data) {
    if (!data) return;
    // Output with NUL bytes (a decrypted binary file, a UTF-16 document) is kept whole.
    if (data->cXML && data->xmlLength > 0)
        xml_.assign(data->cXML, static_cast<std::size_t>(data->xmlLength));
    else if (data->cXML)
        xml_.assign(data->cXML);
    error_ = data->error;
    errorMessage_ = QvexCertInfo::FieldToString(data->errorMessage);
    infoCount_ = std::clamp<int>(data->infoCount, 0, Capacity());
    for (int i = 0; i < kQvexResultEntries; ++i) {
        Entry(i) = data->certInfo[i];
        tsTable_[i] = data->tsInfo[i];
    }
    referenceURIs_ = "[";
    for (int i = 0; i < infoCount_; ++i) {
        const std::string uris = QvexCertInfo::FieldToString(data->referenceURIs[i]);
        if (i > 0) referenceURIs_ += ',';
        referenceURIs_ += uris.empty() ? "[]" : uris;
    }
    referenceURIs_ += ']';
}

bool npResult::GetXmlBase64(NPVariant* result) {
    return NPUtils::StringToVariant(ExactBytes::ToBase64(xml_.data(), xml_.size()), result);
}

bool npResult::getTSInfo(const NPVariant* args, uint32_t count, NPVariant* result) {
    if (count != 1 || !ScriptValues::IsNumber(args[0])) return false;
    int index = -1;
    NullToNPVariant(*result);
    if (!NPUtils::VariantToInt(&args[0], index) || index < 0 || index >= infoCount_) return true;
    ScriptValues::ReturnNewObject<npTSInfo>(
        GetNPP(), snpTSInfo_NPClass, result,
        [&](npTSInfo& info) { info.LoadFromData(&tsTable_[index]); });
    return true;
}

NPObject* AllocatenpResultObject(NPP npp, NPClass*) {
    try {
        return new npResult(npp);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

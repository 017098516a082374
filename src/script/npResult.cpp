/*
 * Holds an operation's outcome for page script. LoadFromData copies an engine result record,
 * TakeXml adopts the engine's document buffer, and the accessors expose it. The document is an
 * EngineXml plus an explicit length so that bytes after a NUL reach xml and xmlBase64; each path
 * that replaces xml_ also sets xmlLength_.
 */
#include "script/npResult.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/QvexCertInfo.h"
#include "engine/QvexCode.h"
#include "plugin/BrowserFuncs.h"
#include "plugin/NPClasses.h"
#include "plugin/NPUtils.h"
#include "script/ExactBytes.h"
#include "script/ScriptValues.h"
#include "script/npTSInfo.h"
#include "support/Logger.h"

npResult::npResult(NPP npp) : PropBase(npp, true) {
    QLOG("npResult", "*** Constructor, object %p", static_cast<void*>(this));
    AddPropertyGet("xml", &npResult::GetXml);
    AddPropertySet("xml", &npResult::SetXml);
    Properties().AddString("errorMessage", &errorMessage_);
    Properties().AddInt("error", &error_);
    Properties().AddString("referenceURIs", &referenceURIs_);
    AddMethod("getTSInfo", &npResult::getTSInfo);
    AddPropertyGet("xmlBase64", &npResult::GetXmlBase64);
}

npResult::~npResult() { QLOG("~npResult", "*** Destructor, object %p", static_cast<void*>(this)); }

namespace {

// Output with NUL bytes (a decrypted binary file, a UTF-16 document) is kept whole.
std::size_t XmlLength(const char* xml, int64_t xmlLength) {
    // A positive length wins; zero or a negative one falls back to strlen: xmlLength 0 with "ab"
    // gives 2.
    return xmlLength > 0 ? static_cast<std::size_t>(xmlLength) : std::strlen(xml);
}

// A copy of `length` bytes and a NUL, in the engine's form.
EngineXml CopyXml(const char* bytes, std::size_t length) {
    EngineXml copy(new char[length + 1]);
    std::memcpy(copy.get(), bytes, length);
    copy[length] = '\0';
    return copy;
}

}  // namespace

void XmlFree::operator()(char* xml) const { FreeStringX(xml); }

void npResult::TakeXml(EngineXml xml, int64_t xmlLength) {
    if (!xml) return;
    // Measured before the move, while xml still owns the buffer; a null xml has already returned,
    // leaving the old document and its length paired.
    xmlLength_ = XmlLength(xml.get(), xmlLength);
    xml_ = std::move(xml);
}

bool npResult::GetXml(NPVariant* result) {
    // The view carries xmlLength_, so inner NUL bytes reach the script.
    return NPUtils::StringToVariant(std::string_view(xml_ ? xml_.get() : "", xmlLength_), result);
}

bool npResult::SetXml(const NPVariant* value) {
    std::string text;
    NPUtils::VariantToString(value, text);
    xml_ = CopyXml(text.data(), text.size());
    xmlLength_ = text.size();
    return true;
}

void npResult::LoadFromData(const _QUORVEX_RESULT* data) {
    if (!data) return;
    if (data->cXML) {
        const std::size_t length = XmlLength(data->cXML, data->xmlLength);
        xml_ = CopyXml(data->cXML, length);
        xmlLength_ = length;
    }
    error_ = data->error;
    errorMessage_ = QvexCertInfo::FieldToString(data->errorMessage);
    // A count of -1 from the engine becomes 0, and referenceURIs is then "[]".
    infoCount_ = std::clamp<int>(data->infoCount, 0, Capacity());
    for (int i = 0; i < kQvexResultEntries; ++i) {
        Entry(i) = data->certInfo[i];
        tsTable_[i] = data->tsInfo[i];
    }
    referenceURIs_ = "[";
    for (int i = 0; i < infoCount_; ++i) {
        const std::string uris = QvexCertInfo::FieldToString(data->referenceURIs[i]);
        if (i > 0) referenceURIs_ += ',';
        // Each field is spliced in as it stands: two entries with fields ["#a"] and empty give
        // [["#a"],[]].
        referenceURIs_ += uris.empty() ? "[]" : uris;
    }
    referenceURIs_ += ']';
}

bool npResult::GetXmlBase64(NPVariant* result) {
    VoidToNPVariant(*result);
    const std::size_t length = ExactBytes::Base64Size(xmlLength_);
    // length + 1 must fit a uint32_t; otherwise false, with the void value already set.
    if (length >= UINT32_MAX) return false;
    // Encoded straight into the browser's string.
    auto* text = static_cast<char*>(NPN_MemAlloc(static_cast<uint32_t>(length + 1)));
    if (!text) return false;
    ExactBytes::ToBase64(xml_ ? xml_.get() : "", xmlLength_, text);
    // The variant takes the NPN_MemAlloc buffer; the browser frees it along with the value.
    StringToNPVariant(text, static_cast<uint32_t>(length), *result);
    return true;
}

bool npResult::getTSInfo(const NPVariant* args, uint32_t count, NPVariant* result) {
    if (count != 1 || !ScriptValues::IsNumber(args[0])) return false;
    int index = -1;
    // Null is set first: an index that is not an int, negative or past infoCount_ returns null
    // with true; only a non-number argument rejects.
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

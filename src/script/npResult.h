#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/QvexRecords.h"
#include "script/PropBase.h"

// The outcome of an operation as page script sees it: the properties xml, errorMessage,
// error and referenceURIs (writable, changing only this object), the read-only infoCount
// and xmlBase64, and the methods getCertInfo(index) and getTSInfo(index) for the entries.
// referenceURIs is a JSON array with one item per entry: the array of the URIs the
// references of that entry's signature point to (verify), or an empty array. Main thread
// only.
// Frees a document of a result record (FreeStringX).
struct XmlFree {
    void operator()(char* xml) const;
};
using EngineXml = std::unique_ptr<char[], XmlFree>;

class npResult : public PropBase {
public:
    explicit npResult(NPP npp);
    ~npResult() override;

    // Takes a copy of `data` (null is ignored). xml holds the xmlLength bytes of cXML, NUL
    // bytes included; when xmlLength is not positive, cXML up to its first NUL. A null cXML
    // leaves xml as it was. infoCount is kept within the five entries.
    void LoadFromData(const _QUORVEX_RESULT* data);
    // Takes over a document the engine made (cXML with its xmlLength, read as LoadFromData
    // reads them) instead of copying it; null leaves xml as it was.
    void TakeXml(EngineXml xml, int64_t xmlLength);

private:
    bool GetXml(NPVariant* result);
    // A string value, or the empty text for any other value; true.
    bool SetXml(const NPVariant* value);
    // The exact bytes of xml as one line of Base64: binary output (a decrypted file) that a
    // script string cannot carry unchanged.
    bool GetXmlBase64(NPVariant* result);
    // (index): a new npTSInfo holding timestamp entry `index`, or null for an entry not in
    // use.
    bool getTSInfo(const NPVariant* args, uint32_t count, NPVariant* result);

    // The document: the engine's buffer as it came, or a copy of a text that was set.
    EngineXml xml_;
    std::size_t xmlLength_ = 0;
    std::string errorMessage_;
    std::string referenceURIs_ = "[]";
    int error_ = 0;
    _QUORVEX_TS_INFO tsTable_[kQvexResultEntries] = {};
};

// The allocate function of snpResult_NPClass; null when the object cannot be made.
NPObject* AllocatenpResultObject(NPP npp, NPClass* aClass);

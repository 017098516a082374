/*
 * Backs the parameter object of sign, verify, encrypt and decrypt. The constructor binds each text
 * property name to a member string. HasTextWithNul lets a caller refuse texts the engine would
 * read short, and OutputToData then lends these strings and PropBase's certificate entries to an
 * engine record.
 */
#include "script/npProp.h"

#include <openssl/crypto.h>

#include <new>

#include "support/Logger.h"

npProp::npProp(NPP npp) : PropBase(npp, false) {
    QLOG("npProp", "*** Constructor, object %p", static_cast<void*>(this));
    Properties().AddString("cFileNames", &fileNames_);
    Properties().AddString("xmlNodePaths", &xmlNodePaths_);
    Properties().AddString("references", &references_);
    Properties().AddString("cURIId", &uriId_);
    Properties().AddString("cSigId", &sigId_);
    Properties().AddString("hmacPassword", &hmacPassword_);
    Properties().AddString("CAs", &cas_);
    Properties().AddString("IdAttributeName", &idAttributeName_);
    Properties().AddString("signatureType", &signatureType_);
}

npProp::~npProp() {
    // Runs in the body, before the member strings are destroyed, so the password bytes are
    // overwritten while this object still owns them.
    OPENSSL_cleanse(hmacPassword_.data(), hmacPassword_.size());
    QLOG("~npProp", "*** Destructor, object %p", static_cast<void*>(this));
}

bool npProp::HasTextWithNul() const {
    for (const std::string* text : {&fileNames_, &xmlNodePaths_, &references_, &uriId_, &sigId_,
                                    &hmacPassword_, &cas_, &idAttributeName_, &signatureType_})
        if (text->find('\0') != std::string::npos) return true;
    return false;
}

void npProp::OutputToData(_QUORVEX_PROP* record) const {
    if (!record) return;
    record->cXMLFiles = fileNames_.c_str();
    record->cXmlNodePaths = xmlNodePaths_.c_str();
    record->cReferences = references_.c_str();
    record->outputType = outputType_;
    record->lang = static_cast<int16_t>(lang_);
    record->cURIId = uriId_.c_str();
    record->cSigId = sigId_.c_str();
    record->cHmacPassword = hmacPassword_.c_str();
    record->cCAs = cas_.c_str();
    record->cIdAttributeName = idAttributeName_.c_str();
    record->cSignatureType = signatureType_.c_str();
    // Each entry PropBase holds is copied by value, so later edits by the page do not reach the
    // record's certificates; count is infoCount_, not the number of slots.
    for (int i = 0; i < Capacity(); ++i) record->certsInfo.certs[i] = Entry(i);
    record->certsInfo.count = static_cast<int16_t>(infoCount_);
    record->certsInfo.status = 0;
}

NPObject* AllocatenpPropObject(NPP npp, NPClass*) {
    try {
        return new npProp(npp);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

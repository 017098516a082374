/*
 * Implements the plug-in's main script object: the constructor binds each script name to a member
 * function and the factories return empty objects. selectDefaultCert and saveToFile check their
 * own arguments, consult OperationCall::CheckSite before any visible effect and answer a refusal
 * through OperationCall::Reject. The six operations hand their engine entry point to
 * OperationCall::Run.
 */
#include "script/npQvex.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "engine/CertChooser.h"
#include "engine/Decrypt.h"
#include "engine/Encrypt.h"
#include "engine/QvexCode.h"
#include "engine/Sign.h"
#include "engine/TimeStamp.h"
#include "engine/Verify.h"
#include "platform/AccessPolicy.h"
#include "plugin/NPClasses.h"
#include "plugin/NPUtils.h"
#include "script/ExactBytes.h"
#include "script/OperationCall.h"
#include "script/ScriptValues.h"
#include "script/npCertInfo.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"

namespace {

// Closes the file on early returns; saveToFile releases it to read fclose's own result.
struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool IsString(const NPVariant& value) { return value.type == NPVariantType_String; }

// A factory method: no argument, a new empty object of `cls`.
bool CreateEmpty(const char* name, NPP npp, NPClass& cls, uint32_t count, NPVariant* result) {
    QLOG(name, "Entering function");
    if (count != 0) return false;
    // The empty initializer leaves the new object as its constructor built it.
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
    AddMethod("selectDefaultCert", &npQvex::selectDefaultCert);
    AddMethod("saveToFile", &npQvex::saveToFile);
    AddMethod("sign", &npQvex::sign);
    AddMethod("verify", &npQvex::verify);
    AddMethod("encrypt", &npQvex::encrypt);
    AddMethod("decrypt", &npQvex::decrypt);
    AddMethod("timestamp", &npQvex::timestamp);
    AddMethod("verifyTimestamp", &npQvex::verifyTimestamp);
}

npQvex::~npQvex() { QLOG("~npQvex", "*** Destructor, object %p", static_cast<void*>(this)); }

bool npQvex::GetVersion(NPVariant* result) {
    QLOG("GetVersion", "Entering function");
    // getVersionX writes into this stack buffer, which is read before the function returns.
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

bool npQvex::selectDefaultCert(const NPVariant* args, uint32_t count, NPVariant* result) {
    QLOG("selectDefaultCert", "Entering function");
    if (count != 3 || !ScriptValues::IsNumber(args[0]) || !ScriptValues::IsNumber(args[1]) ||
        !IsString(args[2]))
        return false;
    int mode = 0;
    int language = 0;
    std::string filter;
    // A number no int holds (NaN, infinities, out of range) has no mode to run.
    if (!NPUtils::VariantToInt(&args[0], mode) || !NPUtils::VariantToInt(&args[1], language))
        return false;
    NPUtils::VariantToString(&args[2], filter);
    // The engine would read the filter only up to a NUL: other issuers than the page named.
    if (filter.find('\0') != std::string::npos) return false;
    // The check comes before selectDefaultCertX, so a refused page never reaches certificate
    // selection; it gets the same 16-bit language the engine does.
    if (const auto refusal = OperationCall::CheckSite(GetNPP(), static_cast<int16_t>(language)))
        return OperationCall::Reject(this, *refusal);

    const _QUORVEX_CERTS_INFO chosen =
        selectDefaultCertX(mode, static_cast<int16_t>(language), filter.c_str());
    // count comes from the engine and is clamped to the certs array's length: -1 adds no
    // certificate, and a count above the length adds only the slots that exist.
    const int held = std::clamp<int>(chosen.count, 0, sizeof chosen.certs / sizeof chosen.certs[0]);
    ScriptValues::ReturnNewObject<npCertInfo>(GetNPP(), snpCertInfo_NPClass, result,
                                              [&](npCertInfo& info) {
                                                  // AddCert makes each one current in turn, so the
                                                  // last chosen certificate ends up current.
                                                  for (int i = 0; i < held; ++i)
                                                      info.AddCert(&chosen.certs[i]);
                                              });
    return true;
}

bool npQvex::saveToFile(const NPVariant* args, uint32_t count, NPVariant* result) {
    QLOG("saveToFile", "Entering function");
    // The call is rejected only when neither of the first two arguments is a string; a third is
    // checked below.
    if ((count != 2 && count != 3) || (!IsString(args[0]) && !IsString(args[1]))) return false;

    std::string path;
    NPUtils::VariantToString(&args[0], path);
    // Read where it lies: the content can be a document of many MB.
    std::string_view content = NPUtils::VariantText(&args[1]);
    std::string bytes;
    // content is later pointed at the decoded bytes, so `bytes` must stay in scope until the
    // write.
    if (count == 3) {
        // The only form there is: content is Base64 of the exact bytes to write.
        std::string form;
        if (!IsString(args[2])) return false;
        NPUtils::VariantToString(&args[2], form);
        if (strcasecmp(form.c_str(), "base64") != 0) return false;
        // Decoding comes before the path is looked at: saveToFile("", "%%%", "base64") returns
        // false, not the unset value an empty path gives.
        if (!ExactBytes::FromBase64(content, bytes)) {
            BoolToNPVariant(false, *result);
            return true;
        }
        content = bytes;
    }
    // The system would open the path only up to a NUL: a different file than the page named.
    if (path.empty() || path.find('\0') != std::string::npos) return true;
    // No language comes with the call: the last operation's stays.
    const auto language = static_cast<int16_t>(MsgLoaderFile::Instance()->Language());
    // Runs only once the path is usable, and before AccessPolicy is asked to open anything.
    if (const auto refusal = OperationCall::CheckSite(GetNPP(), language))
        return OperationCall::Reject(this, *refusal);

    FILE* opened = nullptr;
    // OpenForWriting sets `opened` and reports how the open went; only Refused becomes a script
    // rejection, any other failure reaches the null check below.
    const auto open = Platform::AccessPolicy::Load().OpenForWriting(path, opened);
    if (open == Platform::AccessPolicy::WriteOpen::Refused)
        return OperationCall::Reject(
            this,
            {QVEX_RESULT_FILE_REFUSED, MsgLoaderFile::Instance()->Message(QVEX_MSG_FILE_REFUSED)});
    File file(opened);
    // An open that failed without a refusal returns true with no value set.
    if (!file) return true;
    // An empty string may come without a buffer, which fwrite must not be given.
    const bool written =
        content.empty() || fwrite(content.data(), 1, content.size(), file.get()) == content.size();
    // Buffered bytes reach the file only when it is closed; a failure there is a failure.
    const bool closed = fclose(file.release()) == 0;
    // A full fwrite whose buffered bytes are lost at close still gives false.
    BoolToNPVariant(written && closed, *result);
    return true;
}

NPObject* AllocatenpQvexObject(NPP npp, NPClass*) {
    // Only bad_alloc is caught; it becomes the null result of this allocate function.
    try {
        return new npQvex(npp);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool npQvex::sign(const NPVariant* args, uint32_t count, NPVariant* result) {
    // Each operation passes its log name, the arguments and its engine function; checking the
    // argument and building the result are left to OperationCall::Run.
    return OperationCall::Run("sign", GetNPP(), args, count, result, &signX);
}

bool npQvex::verify(const NPVariant* args, uint32_t count, NPVariant* result) {
    return OperationCall::Run("verify", GetNPP(), args, count, result, &verifyX);
}

bool npQvex::encrypt(const NPVariant* args, uint32_t count, NPVariant* result) {
    return OperationCall::Run("encrypt", GetNPP(), args, count, result, &encryptX);
}

bool npQvex::decrypt(const NPVariant* args, uint32_t count, NPVariant* result) {
    return OperationCall::Run("decrypt", GetNPP(), args, count, result, &decryptX);
}

bool npQvex::timestamp(const NPVariant* args, uint32_t count, NPVariant* result) {
    return OperationCall::Run("timestamp", GetNPP(), args, count, result, &timestampX);
}

bool npQvex::verifyTimestamp(const NPVariant* args, uint32_t count, NPVariant* result) {
    return OperationCall::Run("verifyTimestamp", GetNPP(), args, count, result, &verifyTimestampX);
}

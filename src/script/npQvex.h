#pragma once

#include <cstdint>

#include "plugin/Base.h"

// The object page script receives from the plug-in element: one per instance, created on
// the first request for the scriptable object. Members (any case): the read-only
// properties `version` and `versionNumber`, the factories `createPropObject`,
// `createTSPropObject` and `createCertInfoObject`, `selectDefaultCert(mode, language,
// filter)`, `saveToFile(path, content)`, `sign`, `verify`, `encrypt`, `decrypt`,
// `timestamp` and `verifyTimestamp`.
// Operation methods run through OperationCall::Run.
class npQvex : public Base {
public:
    explicit npQvex(NPP npp);
    ~npQvex() override;

private:
    // The version text "1.2.27.0".
    bool GetVersion(NPVariant* result);
    // Each takes no argument and returns a new, empty object: an npProp, an npTSProp, an
    // npCertInfo (null when the browser cannot create it). The browser owns its reference.
    bool createPropObject(const NPVariant* args, uint32_t count, NPVariant* result);
    bool createTSPropObject(const NPVariant* args, uint32_t count, NPVariant* result);
    bool createCertInfoObject(const NPVariant* args, uint32_t count, NPVariant* result);
    // Lets the user choose certificates (selectDefaultCertX) and returns a new npCertInfo
    // holding them in the order of selection (none when nothing was chosen). Rejects (false)
    // unless there are three arguments: two numbers that an int holds (the mode, and the
    // language cut to 16 bits) and a string without NUL bytes (the issuer filter).
    bool selectDefaultCert(const NPVariant* args, uint32_t count, NPVariant* result);
    // Writes `content` to the file at `path`, created or truncated. Rejects (false) unless
    // there are two arguments of which one at least is a string; a non-string reads as
    // the empty text. An empty path, a path holding a NUL byte or a file that cannot be
    // opened give no value; otherwise the value is whether every byte reached the file,
    // including the final flush when the file is closed. saveToFile(path, content, "base64")
    // writes the bytes the Base64 text `content` encodes (npResult's xmlBase64), exactly;
    // content that is not Base64 gives false and touches no file; any other third argument
    // rejects.
    bool saveToFile(const NPVariant* args, uint32_t count, NPVariant* result);

    // sign(prop): signX over the parameter object `prop` (OperationCall::Run); returns an
    // npResult.
    bool sign(const NPVariant* args, uint32_t count, NPVariant* result);
    // verify(prop): verifyX over the parameter object `prop` (OperationCall::Run); returns
    // an npResult.
    bool verify(const NPVariant* args, uint32_t count, NPVariant* result);
    // encrypt(prop), decrypt(prop): encryptX and decryptX over `prop` (OperationCall::Run);
    // each returns an npResult.
    bool encrypt(const NPVariant* args, uint32_t count, NPVariant* result);
    bool decrypt(const NPVariant* args, uint32_t count, NPVariant* result);
    // timestamp(tsProp), verifyTimestamp(tsProp): timestampX and verifyTimestampX over the
    // npTSProp `tsProp` (OperationCall::Run); each returns an npResult.
    bool timestamp(const NPVariant* args, uint32_t count, NPVariant* result);
    bool verifyTimestamp(const NPVariant* args, uint32_t count, NPVariant* result);
};

// The allocate function of snpQvex_NPClass; null when the object cannot be made.
NPObject* AllocatenpQvexObject(NPP npp, NPClass* aClass);

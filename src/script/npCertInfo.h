#pragma once

#include <cstdint>
#include <string>

#include "engine/QvexRecords.h"
#include "plugin/Base.h"

// Certificate information as page script sees it: up to two certificates, one of them
// current, whose values are the string properties serialNumber, subject, issuer, status,
// certHash (hex), certHashB64 (Base64), subjectDN and the integer property error; the
// read-only property infoCount (certificates held) and the method loadCert(index).
//
// Made empty by createCertInfoObject for the page to fill by hand (a preselection), or
// holding certificates from a result or a selection. Main thread only.
class npCertInfo : public Base {
public:
    explicit npCertInfo(NPP npp);
    ~npCertInfo() override;

    // Appends a copy of `entry` and makes it current; ignored when two are held already or
    // `entry` is null.
    void AddCert(const _QUORVEX_CERT_INFO* entry);
    // Makes certificate `index` current: its values replace the properties. An index not
    // held changes nothing.
    void LoadCert(int index);
    // Writes the current property values into `entry` (null is ignored), the fixed fields
    // cut to their size. The hash comes from certHashB64 when it decodes to exactly 20
    // bytes, else from certHash when that does, else it is zero (no hash to search by).
    void OutputCert(_QUORVEX_CERT_INFO* entry) const;

private:
    bool GetInfoCount(NPVariant* result);
    bool loadCert(const NPVariant* args, uint32_t count, NPVariant* result);

    std::string serialNumber_;
    std::string subject_;
    std::string issuer_;
    std::string status_;
    std::string certHash_;
    std::string certHashB64_;
    std::string subjectDN_;
    int error_ = 0;
    _QUORVEX_CERTS_INFO certs_{};
};

// The allocate function of snpCertInfo_NPClass; null when the object cannot be made.
NPObject* AllocatenpCertInfoObject(NPP npp, NPClass* aClass);

#pragma once

#include <cstdint>
#include <memory>

#include "engine/QvexRecords.h"
#include "plugin/Base.h"

// What parameter objects (npProp, npTSProp) and result objects (npResult) share: a table
// of certificate entries (2 for parameter objects, 5 for results), its count `infoCount`
// (read-only for results) and the method getCertInfo(index). Parameter objects also have
// the integer properties outputType and lang, a setter of infoCount and the method
// setCertInfo(index, certInfo). Main thread only.
class PropBase : public Base {
public:
    // `resultObject` selects the result form: capacity 5, no writable members.
    PropBase(NPP npp, bool resultObject);
    ~PropBase() override;

protected:
    int Capacity() const { return capacity_; }
    // Entry `index` of the table; 0 <= index < Capacity().
    _QUORVEX_CERT_INFO& Entry(int index) { return table_[index]; }
    const _QUORVEX_CERT_INFO& Entry(int index) const { return table_[index]; }

    int outputType_ = 0;
    int lang_ = 0;
    // Entries in use; kept within 0..Capacity().
    int infoCount_ = 0;

private:
    bool GetInfoCount(NPVariant* result);
    // A number n with 0 <= n < capacity sets the count; other numbers are ignored; a
    // non-number is rejected.
    bool SetInfoCount(const NPVariant* value);
    // (index, npCertInfo): copies the object's current certificate into entry `index` and
    // counts it. An index outside the table does nothing and succeeds.
    bool setCertInfo(const NPVariant* args, uint32_t count, NPVariant* result);
    // (index): a new npCertInfo holding entry `index`, or null for an entry not in use.
    bool getCertInfo(const NPVariant* args, uint32_t count, NPVariant* result);

    const int capacity_;
    std::unique_ptr<_QUORVEX_CERT_INFO[]> table_;
};

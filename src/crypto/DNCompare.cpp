/*
 * Compares distinguished-name texts as sets of components, using one shared table that maps
 * attribute names to OID names. Each text is cut at ',', ';', CR, LF and '+', and each piece is
 * cut at '='. The name is trimmed of spaces, upper-cased and replaced by its OID name when the
 * table holds it, and the value is trimmed. CompareDNs fetches the singleton under the mutex,
 * builds both sets and then tests them for equality or inclusion. Release deletes the table under
 * the same mutex.
 */
#include "crypto/DNCompare.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Crypto {

namespace {

// The language creates these function-local statics on the first call, and thread-safely, so the
// mutex and the slot exist before any caller uses them.
std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<DNCompare>& instanceSlot() {
    static std::unique_ptr<DNCompare> slot;
    return slot;
}

// Non-empty pieces of `text` between any of the `separators`.
std::vector<std::string> split(const std::string& text, const char* separators) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    // Empty pieces are skipped by the end > start test, so leading, trailing or doubled separators
    // add nothing: "a,,b;" gives "a" and "b".
    while (start <= text.size()) {
        std::string::size_type end = text.find_first_of(separators, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

}  // namespace

DNCompare::DNCompare() {
    InsertOid("CN", "OID.2.5.4.3");
    InsertOid("L", "OID.2.5.4.7");
    InsertOid("O", "OID.2.5.4.10");
    InsertOid("OU", "OID.2.5.4.11");
    InsertOid("E", "OID.1.2.840.113549.1.9.1");
    InsertOid("C", "OID.2.5.4.6");
    InsertOid("S", "OID.2.5.4.8");
    // "S" and "ST" map to the same OID name, so either spelling matches the other.
    InsertOid("ST", "OID.2.5.4.8");
    InsertOid("STREET", "OID.2.5.4.9");
    InsertOid("T", "OID.2.5.4.12");
    InsertOid("G", "OID.2.5.4.42");
    InsertOid("I", "OID.2.5.4.43");
    InsertOid("SN", "OID.2.5.4.4");
    InsertOid("DC", "OID.0.9.2342.19200300.100.1.25");
    InsertOid("SERIALNUMBER", "OID.2.5.4.5");
}

DNCompare& DNCompare::instance() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    std::unique_ptr<DNCompare>& slot = instanceSlot();
    // The singleton is created under the lock, so concurrent first calls build only one table.
    if (!slot) slot.reset(new DNCompare());
    return *slot;
}

void DNCompare::Release() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    instanceSlot().reset();
}

void DNCompare::InsertOid(const std::string& name, const std::string& oid) {
    oids_.emplace(name, oid);
}

bool DNCompare::IsDN(const std::string& text) {
    return text.find_first_of("=,;\r\n+") != std::string::npos;
}

bool DNCompare::CompareDNs(const std::string& query, const std::string& dn, bool subset) {
    const DNCompare& self = instance();
    std::set<std::string> querySet;
    std::set<std::string> dnSet;
    self.BuildSet(query, querySet);
    self.BuildSet(dn, dnSet);
    return CompareSets(querySet, dnSet, subset);
}

void DNCompare::BuildSet(const std::string& dn, std::set<std::string>& out) const {
    out.clear();
    for (const std::string& component : split(dn, ",;\r\n+")) {
        const std::vector<std::string> pieces = split(component, "=");
        // A component needs a name and a value; a value's own '=' and what follows is dropped.
        if (pieces.size() < 2) continue;
        // For example " cn =Jane " gives the name "CN", which the table replaces by "OID.2.5.4.3",
        // and the component "OID.2.5.4.3=Jane"; a name not in the table stays upper-cased.
        std::string name = ToUpper(RemoveTrailing(RemoveLeading(pieces[0])));
        const auto oid = oids_.find(name);
        if (oid != oids_.end()) name = oid->second;
        out.insert(name + "=" + RemoveTrailing(RemoveLeading(pieces[1])));
    }
}

bool DNCompare::CompareSets(const std::set<std::string>& query, const std::set<std::string>& dn,
                            bool subset) {
    // The sets compare as sets, so a component that appears twice in one text counts once.
    if (!subset) return query == dn;
    for (const std::string& component : query) {
        if (dn.count(component) == 0) return false;
    }
    return true;
}

std::string DNCompare::RemoveLeading(const std::string& text) {
    const std::string::size_type first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string DNCompare::RemoveTrailing(const std::string& text) {
    const std::string::size_type last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string DNCompare::ToUpper(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

}  // namespace Crypto

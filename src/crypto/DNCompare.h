#pragma once

#include <map>
#include <set>
#include <string>

namespace Crypto {

// Compares distinguished-name texts as sets of name=value components: attribute names are
// case-insensitive and the common ones are replaced by their OID names, so that
// "CN=Jane Doe, O=Acme" and "o=Acme;cn=Jane Doe" are equal. Values compare exactly and
// escapes are not interpreted. A process-wide singleton; all members are safe to call from
// any thread (the table is read-only once built).
class DNCompare {
public:
    DNCompare(const DNCompare&) = delete;
    DNCompare& operator=(const DNCompare&) = delete;

    // The singleton, created on first use.
    static DNCompare& instance();
    // Deletes the singleton (at plug-in shutdown); a later call of instance() builds it anew.
    // No reference obtained earlier may be used afterwards.
    static void Release();

    // True when `text` holds any of '=', ',', ';', CR, LF or '+'.
    static bool IsDN(const std::string& text);
    // With `subset` false: true when both texts give the same component set; with `subset`
    // true: when every component of `query` is one of `dn`.
    static bool CompareDNs(const std::string& query, const std::string& dn, bool subset);

    // Replaces `out` by the component set of `dn`.
    void BuildSet(const std::string& dn, std::set<std::string>& out) const;
    static bool CompareSets(const std::set<std::string>& query, const std::set<std::string>& dn,
                            bool subset);

    // Spaces (' ' only) removed at one end.
    static std::string RemoveLeading(const std::string& text);
    static std::string RemoveTrailing(const std::string& text);
    // ASCII letters in upper case; other bytes unchanged.
    static std::string ToUpper(const std::string& text);

private:
    DNCompare();
    // Adds a name and its OID name; an existing name keeps its OID name.
    void InsertOid(const std::string& name, const std::string& oid);

    std::map<std::string, std::string> oids_;
};

}  // namespace Crypto

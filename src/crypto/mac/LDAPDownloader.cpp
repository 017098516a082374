#include "crypto/mac/LDAPDownloader.h"

#include <ldap.h>
#include <sys/time.h>

#include <algorithm>
#include <boost/thread/thread.hpp>
#include <cctype>
#include <cerrno>
#include <memory>

#include "support/Logger.h"
#include "support/URLParser.h"

namespace Crypto {

namespace {

const int kDefaultPort = 389;
// A mutable array because ldap_search_ext takes the attribute list as char**.
char kAttribute[] = "certificateRevocationList";

struct LdapUnbind {
    void operator()(LDAP* p) const { ldap_unbind_ext_s(p, nullptr, nullptr); }
};
struct MessageFree {
    void operator()(LDAPMessage* p) const { ldap_msgfree(p); }
};
struct ValuesFree {
    void operator()(berval** p) const { ldap_value_free_len(p); }
};
struct MemFree {
    void operator()(char* p) const { ldap_memfree(p); }
};
struct BerFree {
    void operator()(BerElement* p) const { ber_free(p, 0); }
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The scope between the first and second '?' of the query ("attributes?scope?filter").
int ScopeOf(const std::string& query) {
    // Example: "certificateRevocationList?SUB?(objectClass=*)" gives "sub" after lowering, so a
    // subtree search. A query without '?' or with an empty scope gives base.
    const std::size_t first = query.find('?');
    if (first == std::string::npos) return LDAP_SCOPE_BASE;
    const std::size_t second = query.find('?', first + 1);
    const std::string scope = Lower(query.substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    if (scope == "one") return LDAP_SCOPE_ONELEVEL;
    if (scope == "sub") return LDAP_SCOPE_SUBTREE;
    return LDAP_SCOPE_BASE;
}

// Example: 1500 ms is 1500000 µs, which becomes tv_sec 1 and tv_usec 500000.
timeval ToTimeval(std::chrono::microseconds span) {
    timeval out{};
    out.tv_sec = static_cast<time_t>(span.count() / 1000000);
    out.tv_usec = static_cast<suseconds_t>(span.count() % 1000000);
    return out;
}

// The values of the CRL attribute of the first entry that has it (an entry of a subtree or
// one-level search may be a container without it); null when none has it.
berval** FirstCrlValues(LDAP* ldap, LDAPMessage* result) {
    LDAPMessage* entry = ldap_first_entry(ldap, result);
    if (!entry) {
        QLOG("Download", "ldap_first_entry failed");
        return nullptr;
    }
    // Only each entry's first attribute is looked at. The search asks for just the CRL attribute,
    // and entries returned without it have none, so they are skipped. An entry whose attribute has
    // no values ends the search rather than moving on to the next entry.
    for (; entry; entry = ldap_next_entry(ldap, entry)) {
        BerElement* rawBer = nullptr;
        const std::unique_ptr<char, MemFree> name(ldap_first_attribute(ldap, entry, &rawBer));
        const std::unique_ptr<BerElement, BerFree> ber(rawBer);
        if (!name) continue;
        // The caller owns the returned values and frees them with ldap_value_free_len.
        berval** values = ldap_get_values_len(ldap, entry, name.get());
        if (values) return values;
        QLOG("Download", "ldap_get_values_len failed");
        return nullptr;
    }
    QLOG("Download", "ldap_first_attribute failed");
    return nullptr;
}

}  // namespace

// Logs errno only; the handle is not consulted.
void ReportLDAPError(LDAP*, const char* message) {
    QLOG("ReportLDAPError", "%s,error [%d]", message, errno);
}

bool LDAPDownloader::Download(const std::string& url, CRLStatusItem& item,
                              std::chrono::milliseconds timeout) {
    QLOG("Download", "Downloading LDAP CRL %s", url.c_str());
    std::string scheme, host, path, query;
    int port = 0;
    if (!URLParser::Parse(url, scheme, host, port, path, query, true)) {
        QLOG("Download", "LDAP URI parsing failed!\n");
        return false;
    }
    // Port 0 means the URL gave none.
    if (port == 0) port = kDefaultPort;
    // Drops the path's leading '/'; for example, "/cn=CA" gives the base DN "cn=CA".
    const std::string base = path.empty() ? std::string() : path.substr(1);
    // Case-insensitive, so "LDAP" passes and "ldaps" is refused.
    if (Lower(scheme) != "ldap") {
        QLOG("Download", "Not a ldap URL\n");
        return false;
    }
    QLOG("Download", "Server: %s\nPort: %d\nPath: %s\nQuery: %s", host.c_str(), port, base.c_str(),
         query.c_str());

    const auto start = std::chrono::steady_clock::now();
    const std::string server = "ldap://" + host + ":" + std::to_string(port);
    LDAP* rawLdap = nullptr;
    // This only prepares the handle. The connection is made later, by the search.
    if (ldap_initialize(&rawLdap, server.c_str()) != LDAP_SUCCESS || !rawLdap) {
        QLOG("Download", "ldap_init failed\n");
        return false;
    }
    const std::unique_ptr<LDAP, LdapUnbind> ldap(rawLdap);
    const int version = LDAP_VERSION3;
    ldap_set_option(ldap.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    // The connection itself is made by the search below, which must not block for ever.
    const timeval networkTimeout = ToTimeval(timeout);
    ldap_set_option(ldap.get(), LDAP_OPT_NETWORK_TIMEOUT, &networkTimeout);
    boost::this_thread::interruption_point();

    char* attributes[] = {kAttribute, nullptr};
    int messageId = 0;
    // No filter, no size limit, no controls and no per-search time limit; the polling loop below
    // enforces the deadline.
    if (ldap_search_ext(ldap.get(), base.c_str(), ScopeOf(query), nullptr, attributes, 0, nullptr,
                        nullptr, nullptr, 0, &messageId) != LDAP_SUCCESS) {
        ReportLDAPError(ldap.get(), "ldap_search failed on initialization");
        return false;
    }

    std::unique_ptr<LDAPMessage, MessageFree> result;
    for (;;) {
        timeval poll = ToTimeval(std::chrono::microseconds(100));
        LDAPMessage* raw = nullptr;
        // LDAP_MSG_ALL waits for the complete result. 0 means this 100 µs poll ended with nothing,
        // and -1 is an error. reset frees the previous poll's message.
        const int kind = ldap_result(ldap.get(), messageId, LDAP_MSG_ALL, &poll, &raw);
        result.reset(raw);
        if (kind == -1) {
            ReportLDAPError(ldap.get(), "ldap_search error while waiting");
            return false;
        }
        // Any answer ends the wait, including a result with no entries, which then fails in
        // FirstCrlValues.
        if (kind != 0) break;
        boost::this_thread::interruption_point();
        // Measured from before ldap_initialize, so `timeout` bounds the whole download, not each
        // poll.
        if (std::chrono::steady_clock::now() - start >= timeout) {
            QLOG("Download", "The directory did not answer in time");
            return false;
        }
        boost::this_thread::sleep_for(boost::chrono::milliseconds(1));
    }

    const std::unique_ptr<berval*, ValuesFree> values(FirstCrlValues(ldap.get(), result.get()));
    if (!values) return false;
    // Zero values, or several CRLs in one attribute, are refused.
    if (ldap_count_values_len(values.get()) != 1) return false;
    const berval* value = values.get()[0];
    const auto* bytes = reinterpret_cast<const unsigned char*>(value->bv_val);
    auto crl = std::make_unique<std::vector<unsigned char>>();
    if (CRLDownloader::HasPEMMarker(bytes, value->bv_len)) {
        QLOG("Download", "PEM CRL downloaded with LDAP, decoding...");
        if (!CRLDownloader::DecodePEM(bytes, value->bv_len, *crl)) return false;
    } else {
        crl->assign(bytes, bytes + value->bv_len);
    }
    // `item` is only written on success; every failure above leaves it as it was.
    item.crl = std::move(crl);
    item.ldapURL = url;
    return true;
}

}  // namespace Crypto

#pragma once

#include <string>

#include "platform/Settings.h"

namespace Platform {

// The rules that protect the user from the pages that drive the plug-in and from the
// documents it reads: which sites may use it at all. Every operation asks this one unit;
// no operation keeps a rule of its own.
//
// Sites are origins, "scheme://host[:port]" in lower case without a default port; every
// local script shares the origin "file://". A site is allowed when it is "file://", when it
// is listed in $QUORVEX_ALLOW_ORIGINS (comma-separated origins) or when the settings hold
// "allow-origin = ORIGIN"; it is denied when the settings hold "deny-origin = ORIGIN" (and not
// allowed by the environment); otherwise the user is asked. Removing the line withdraws the
// answer.
//
// A policy is a snapshot of the settings and the environment, read when it is made, so that
// a withdrawn answer counts from the next operation on. Not shared between threads.
class AccessPolicy {
public:
    // The rules of Settings::Load() and the environment.
    static AccessPolicy Load();
    explicit AccessPolicy(Settings settings);

    // The origin of a page address, or "" when it has none a site can be known by (no
    // scheme, or no host for a scheme other than "file").
    static std::string OriginOf(const std::string& url);

    enum class SiteStatus { Allowed, Denied, Ask };
    // What the rules say of `origin`; "" (unknown) is denied.
    SiteStatus Site(const std::string& origin) const;
    // Remembers the user's answer for `origin` in the settings file, replacing an earlier
    // one. False when the file could not be written (the answer then holds for nothing
    // beyond this call).
    bool RememberSite(const std::string& origin, bool allowed);

private:
    Settings settings_;
};

}  // namespace Platform

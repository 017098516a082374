#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/keystore/KeySource.h"

namespace Platform {

// An NSS certificate database (cert9.db, key4.db): Firefox's, or another one of the user's.
struct NssDatabase {
    std::string directory;  // without the "sql:" prefix
    std::string label;      // the folder's name, shown where its identities live
};

// The user's NSS certificate databases, opened read-only through NSS's own PKCS#11 module
// (softokn), one token each: the directories named in the file `nss-databases` of the
// key-store folder (one a line, the "sql:" prefix optional; empty lines and lines starting
// with "#" ignored); without that file, the default Firefox profile's database when there is
// one. Identities show as kept in Firefox, with the database folder's name. A database with a
// password asks for it through the key prompt when a key is used (the token's PIN).
//
// softokn is initialised once per process, so the databases are those of the first use;
// later changes of the list take effect in a new process (the source then lists nothing, with
// a log line).
std::unique_ptr<KeySource> CreateNssSource(const std::string& keyStoreDirectory);

// The databases that source opens, for the user whose home folder is `home`: those of
// `keyStoreDirectory`/nss-databases, else the default profile of `home`/.mozilla/firefox
// (profiles.ini: the profile its first install section names, else the one marked Default=1,
// else the only one) when it holds cert9.db. A directory whose name holds a quote, a
// backslash or a bracket cannot be passed to softokn and is left out (logged).
std::vector<NssDatabase> NssDatabases(const std::string& keyStoreDirectory,
                                      const std::string& home);

// softokn's initialisation text that opens `databases` read-only, one token each (slots 4,
// 5, ...), each token labelled with its database's label (cut to 32 bytes).
std::string SoftoknInitArgs(const std::vector<NssDatabase>& databases);

}  // namespace Platform

/*
 * Finds the user's NSS databases and turns them into one PKCS#11 module description for softokn.
 * The databases come either from a list file in the key-store folder or from the default Firefox
 * profile named in profiles.ini. Directories that would break softokn's quoting are dropped and
 * labels are cut to the PKCS#11 length. SoftoknInitArgs then turns the remaining databases into
 * softokn's parameter text with one read-only token each. CreateNssSource wraps these steps in a
 * factory that TokenSource calls, and that factory looks up the databases and the home folder
 * again each time it runs.
 */
#include "platform/keystore/NssSource.h"

#include <sys/stat.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/keystore/KeyStoreFiles.h"
#include "platform/keystore/TokenSource.h"
#include "support/Logger.h"

namespace Platform {

namespace {

const char kDatabasesFile[] = "nss-databases";
// A bare name, so Pkcs11Module::Key leaves it unresolved and the dynamic linker searches for it.
const char kSoftokn[] = "libsoftokn3.so";
// Token labels are 32 bytes in PKCS#11.
constexpr size_t kMaxLabel = 32;
// softokn's first slot for databases opened through its "tokens" parameter.
constexpr unsigned int kFirstTokenSlot = 4;

bool IsFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// softokn's parameter syntax quotes with ' " [ < { and escapes with a backslash; a directory
// holding any of them would end its value early and could add parameters of its own.
bool SafeForSoftokn(const std::string& text) {
    // Closing brackets are refused as well as opening ones.
    return text.find_first_of("'\"\\[]<>{}") == std::string::npos;
}

std::string LastComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A profile path of profiles.ini: relative to the ini's folder unless absolute.
std::string ProfileFolder(const std::string& firefox, const std::string& path, bool relative) {
    // An absolute path is kept as it is even when it is marked relative; for example "x.default"
    // becomes firefox + "/x.default".
    return relative && !path.empty() && path[0] != '/' ? firefox + "/" + path : path;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The default profile's folder from profiles.ini; empty when there is none or it cannot be read.
std::string DefaultFirefoxProfile(const std::string& home) {
    const std::string firefox = home + "/.mozilla/firefox";
    boost::property_tree::ptree ini;
    try {
        // read_ini also throws ini_parser_error when the file is missing or cannot be opened, so
        // that case returns an empty string too.
        boost::property_tree::read_ini(firefox + "/profiles.ini", ini);
    } catch (const boost::property_tree::ini_parser_error&) {
        return "";
    }
    // Firefox since version 67 keeps the default per installation.
    for (const auto& [name, group] : ini) {
        if (!StartsWith(name, "Install")) continue;
        // An Install section's Default is always treated as relative to the firefox folder.
        if (const auto path = group.get_optional<std::string>("Default"))
            return ProfileFolder(firefox, *path, true);
    }
    std::string only;
    int profiles = 0;
    for (const auto& [name, group] : ini) {
        if (!StartsWith(name, "Profile")) continue;
        const auto path = group.get_optional<std::string>("Path");
        // A Profile section without a Path is not counted towards the single-profile fallback.
        if (!path) continue;
        const bool relative = group.get("IsRelative", 0) != 0;
        const std::string folder = ProfileFolder(firefox, *path, relative);
        // A profile marked Default=1 wins at once, whatever sections follow it.
        if (group.get("Default", 0) == 1) return folder;
        only = folder;
        ++profiles;
    }
    // With two or more profiles and none marked as default, the choice is ambiguous, so no profile
    // is returned.
    return profiles == 1 ? only : "";
}

}  // namespace

std::vector<NssDatabase> NssDatabases(const std::string& keyStoreDirectory,
                                      const std::string& home) {
    std::vector<NssDatabase> databases;
    const std::string listFile = keyStoreDirectory + "/" + kDatabasesFile;
    // When the list file exists it replaces the Firefox lookup entirely, even if it names no
    // directory.
    if (!keyStoreDirectory.empty() && IsFile(listFile)) {
        for (std::string directory : ReadListFile(listFile)) {
            // The prefix is stripped because SoftoknInitArgs adds "sql:" itself.
            if (directory.compare(0, 4, "sql:") == 0) directory.erase(0, 4);
            databases.push_back(NssDatabase{directory, LastComponent(directory)});
        }
    } else if (!home.empty()) {
        const std::string profile = DefaultFirefoxProfile(home);
        // Only the Firefox profile is checked for cert9.db; directories from the list file are
        // taken as they are.
        if (!profile.empty() && IsFile(profile + "/cert9.db")) {
            databases.push_back(NssDatabase{profile, LastComponent(profile)});
        }
    }
    std::vector<NssDatabase> usable;
    for (NssDatabase& database : databases) {
        if (!SafeForSoftokn(database.directory)) {
            QLOG("NssDatabases", "Left out: the NSS database %s has quotes or brackets in its name",
                 database.directory.c_str());
            continue;
        }
        if (database.label.size() > kMaxLabel) database.label.resize(kMaxLabel);
        usable.push_back(std::move(database));
    }
    return usable;
}

std::string SoftoknInitArgs(const std::vector<NssDatabase>& databases) {
    if (databases.empty()) return "";
    std::string tokens;
    // Two databases give the tokens "0x04=[...]" and "0x05=[...]", joined by a space.
    unsigned int slot = kFirstTokenSlot;
    for (const NssDatabase& database : databases) {
        char slotId[16];
        snprintf(slotId, sizeof slotId, "0x%02x", slot++);
        tokens += std::string(tokens.empty() ? "" : " ") + slotId +
                  "=[configdir='sql:" + database.directory +
                  "' certPrefix='' keyPrefix='' tokenDescription='" + database.label +
                  "' flags=readOnly]";
    }
    // The first database also serves as softokn's main configdir, and the tokens list carries
    // every database, the first one included.
    return "configdir='sql:" + databases.front().directory +
           "' certPrefix='' keyPrefix='' secmod='secmod.db' flags=readOnly tokens=<" + tokens + ">";
}

std::unique_ptr<KeySource> CreateNssSource(const std::string& keyStoreDirectory) {
    // The lambda holds its own copy of keyStoreDirectory, so the factory still works after the
    // caller's string is gone.
    return std::make_unique<TokenSource>("nss", [keyStoreDirectory] {
        std::vector<TokenModule> modules;
        const std::vector<NssDatabase> databases =
            NssDatabases(keyStoreDirectory, KeyStoreFiles::HomeDirectory());
        // Without databases no module is returned, so softokn is never loaded.
        if (databases.empty()) return modules;
        TokenModule softokn;
        softokn.path = kSoftokn;
        softokn.initArgs = SoftoknInitArgs(databases);
        // Every database is reported as Firefox, including those named in the list file.
        softokn.kind = KeyLocationKind::Firefox;
        modules.push_back(softokn);
        return modules;
    });
}

}  // namespace Platform

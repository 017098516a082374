/*
 * Keeps process-wide state for IdentityScope behind one mutex: a nesting depth and, for each
 * sealed file path, the outcome of opening it. Constructors and destructors move the depth, and
 * the end of the outermost scope clears the map. Sealed runs the opener once per path per
 * outermost scope and then replays the kept result, which LockedFileStatus also scans.
 */
#include "platform/keystore/IdentityScope.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace Platform {

namespace {

struct SealedFile {
    KeyStoreStatus status = kStatusSuccess;
    Bytes certificate;
    SecretText password;
};

// What the open scopes have learned; emptied (passwords wiped) when the outermost one ends.
struct ScopeState {
    std::mutex lock;
    int depth = 0;
    // Keyed by path, so two listings of one file in a scope share a single prompt; failed opens
    // are kept too, so a refused or wrong password is not asked for again in that scope.
    std::map<std::string, std::unique_ptr<SealedFile>> files;
};

ScopeState& State() {
    static ScopeState state;
    return state;
}

}  // namespace

IdentityScope::IdentityScope() {
    std::lock_guard<std::mutex> guard(State().lock);
    ++State().depth;
}

IdentityScope::~IdentityScope() {
    std::lock_guard<std::mutex> guard(State().lock);
    // Only the end of the outermost scope clears the map; nested scopes leave kept passwords in
    // place.
    if (--State().depth == 0) State().files.clear();
}

KeyStoreStatus IdentityScope::LockedFileStatus() {
    std::lock_guard<std::mutex> guard(State().lock);
    for (const auto& file : State().files) {
        const KeyStoreStatus status = file.second->status;
        // The map iterates in path order, so the file reported is the locked one with the smallest
        // path.
        if (status == kStatusCancelled || status == kStatusWrongSecret) return status;
    }
    return kStatusSuccess;
}

bool IdentityScope::Sealed(const std::string& path, const SealedOpener& open,
                           KeyStoreStatus& status, Bytes& certificate, SecretText& password) {
    certificate.clear();
    password.Clear();
    // Held while the user is asked: another lister of the same file waits for the answer
    // instead of asking again.
    std::lock_guard<std::mutex> guard(State().lock);
    if (State().depth == 0) return false;
    std::unique_ptr<SealedFile>& file = State().files[path];
    if (!file) {
        file = std::make_unique<SealedFile>();
        // The lock is held while `open` prompts, and the mutex is not recursive, so a call to
        // Sealed from `open` would deadlock.
        file->status = open(file->password, file->certificate);
        // After a failure only the status is kept, never a partial certificate or password.
        if (file->status != kStatusSuccess) {
            file->password.Clear();
            file->certificate.clear();
        }
    }
    status = file->status;
    certificate = file->certificate;
    password.Assign(file->password.Text().data(), file->password.Text().size());
    return true;
}

}  // namespace Platform

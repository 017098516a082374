#pragma once

#include <functional>
#include <string>

#include "platform/keystore/KeySource.h"
#include "platform/keystore/KeyStore.h"

namespace Platform {

// One operation of the user that works with the user's identities: signing, decrypting,
// choosing a certificate. While a scope is open, listing Personal may ask for the password of
// a personal file that shows nothing without one (a PKCS#12 file whose certificates are
// encrypted too, as most exports are), once per file for the whole operation: the password and
// the certificate it opened are kept until the outermost scope ends, then wiped. Outside every
// scope (verification, the Other and Root stores) such a file is never opened, so those never
// ask. Scopes nest; open them on the thread of the operations (the browser's main thread).
class IdentityScope {
public:
    IdentityScope();
    ~IdentityScope();
    IdentityScope(const IdentityScope&) = delete;
    IdentityScope& operator=(const IdentityScope&) = delete;

    // kStatusCancelled or kStatusWrongSecret when a file asked for in the open scope stayed
    // locked (the first such file), so that an operation left without a certificate can tell
    // why; kStatusSuccess otherwise, and outside every scope.
    static KeyStoreStatus LockedFileStatus();

    // For the key sources. Opens `open(password, certificate)` the sealed file `path` (it asks
    // the user), the first time in the open scope, and keeps what it gave; later calls get the
    // kept status, certificate and password. False outside every scope (nothing is asked). Not
    // reentrant: `open` must not call Sealed.
    using SealedOpener = std::function<KeyStoreStatus(SecretText& password, Bytes& certificate)>;
    static bool Sealed(const std::string& path, const SealedOpener& open, KeyStoreStatus& status,
                       Bytes& certificate, SecretText& password);
};

}  // namespace Platform

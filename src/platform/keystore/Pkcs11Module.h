#pragma once

#include <libp11.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Platform {

// A PKCS#11 module loaded through libp11, shared by the whole process. A module is
// initialised once per process: a second C_Initialize fails (NSS's softokn would keep the
// first database), and C_Finalize would end the sessions of every other user. So every source
// asks Load, and a module stays loaded, never finalised, until the process ends.
//
// libp11's slot, token, certificate and key objects are not for concurrent use: use them
// only inside Visit, which holds the module's lock. A private key handed out by libp11
// (PKCS11_get_private_key) refers to the slot list of the last Visit: it may be used after
// that Visit returns, until the next Visit of the module, which lists the slots anew (and
// closes the sessions of the old list, logging the user out).
class Pkcs11Module {
public:
    ~Pkcs11Module();
    Pkcs11Module(const Pkcs11Module&) = delete;
    Pkcs11Module& operator=(const Pkcs11Module&) = delete;

    // The module at `path` (a file path, or a name the dynamic linker finds), initialised with
    // `initArgs` (the reserved initialisation text that NSS's softokn reads; empty for none)
    // on first use. Null when it does not load or initialise (logged), or when the module
    // runs already with other initialisation text (one NSS configuration per process). The
    // same path, given through a link or as itself, is one module.
    // What tells modules apart: the real path of a module file named by a path, a bare name
    // (found by the dynamic loader) as it is.
    static std::string Key(const std::string& path);
    static std::shared_ptr<Pkcs11Module> Load(const std::string& path, const std::string& initArgs);

    const std::string& Path() const { return path_; }

    // Lists the slots anew and calls `visit` for every slot that holds a token, in the
    // module's order, holding the module's lock. Returns false when the slots cannot be
    // listed (logged).
    bool Visit(const std::function<void(PKCS11_SLOT& slot)>& visit);

private:
    Pkcs11Module(std::string path, PKCS11_CTX* context);

    std::string path_;
    PKCS11_CTX* context_;
    PKCS11_SLOT* slots_ = nullptr;
    unsigned int slotCount_ = 0;
    std::mutex lock_;
};

}  // namespace Platform

/*
 * Defines the browser table copy and the engine singleton; Init creates the one engine, whose
 * constructor checks the browser table and copies it into NPNFuncs.
 */
#include "plugin/NPEngine.h"

#include <cstring>
#include <stdexcept>

#include "support/Logger.h"

// Static storage, so every entry is null until an engine is constructed.
NPNetscapeFuncs NPNFuncs;

NPEngine* NPEngine::_instance = nullptr;

bool NPEngine::Init(const NPNetscapeFuncs* browser) {
    if (_instance) return true;
    try {
        _instance = new NPEngine(browser);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

NPEngine* NPEngine::Get() { return _instance; }

NPEngine::NPEngine(const NPNetscapeFuncs* browser) {
    // Zeroed first, so a rejected table leaves no entry from an earlier copy.
    memset(&NPNFuncs, 0, sizeof(NPNFuncs));
    if (!browser) {
        QLOG("NPEngine", "Supplied NPNetscapeFuncs is null");
        throw std::runtime_error("no browser function table");
    }
    if (browser->size < kMinBrowserTableSize) {
        QLOG("NPEngine", "NPNetscapeFuncs invalid function table size, needed at least %d got %d",
             kMinBrowserTableSize, browser->size);
        throw std::runtime_error("browser function table too short");
    }
    if ((browser->version >> 8) != 0) throw std::runtime_error("unsupported NPAPI major version");

    const size_t copied = browser->size < kKnownTableSize ? browser->size : kKnownTableSize;
    memcpy(&NPNFuncs, browser, copied);
    // Half a function pointer would be a jump to anywhere: an entry the browser's size
    // cuts through counts as absent.
    const size_t first = offsetof(NPNetscapeFuncs, geturl);
    // On a 64-bit build geturl sits at offset 8, so a size of 324 gives whole = 8 + 312 = 320, and
    // the last 4 copied bytes are zeroed.
    const size_t whole = first + (copied - first) / sizeof(void*) * sizeof(void*);
    memset(reinterpret_cast<char*>(&NPNFuncs) + whole, 0, copied - whole);
    if (browser->size >= kKnownTableSize) NPNFuncs.size = kKnownTableSize;

    proxyConfiguration_ = NPNFuncs.getvalueforurl && NPNFuncs.setvalueforurl;
    QLOG("NPEngine", "NPRuntime proxy configuration is %s",
         proxyConfiguration_ ? "PRESENT" : "ABSENT");
}

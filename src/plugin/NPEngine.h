#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/npapi/NPFunctions.h"

// The plug-in's copy of the browser's function table. Zero-filled until an NPEngine is
// constructed; every NPN_* wrapper calls through it, never through the browser's pointer.
// Entries the browser did not provide are null. Main thread only.
extern NPNetscapeFuncs NPNFuncs;

// Process-wide holder of the browser table. Created by Init on the first NP_Initialize
// and never destroyed (it outlives NP_Shutdown; a later NP_Initialize reuses it).
class NPEngine {
public:
    // A browser table must reach into `setexception`.
    static constexpr uint16_t kMinBrowserTableSize = 324;
    // What NPNFuncs has room for: everything up to and including `unfocusinstance`.
    static constexpr uint16_t kKnownTableSize = sizeof(NPNetscapeFuncs);

    // True at once when the engine exists; otherwise constructs it from `browser` (may be
    // null) and reports whether that worked. A failure leaves no engine.
    static bool Init(const NPNetscapeFuncs* browser);
    // The engine, or null before a successful Init.
    static NPEngine* Get();

    // Checks `browser` and copies it into NPNFuncs: the whole table when it is smaller
    // than kKnownTableSize (keeping its size), else the known part with size 440. An
    // entry the browser's size cuts through is left null. Throws std::runtime_error for a
    // null table, one below kMinBrowserTableSize or a major version other than 0 (NPNFuncs
    // is then all zero). Init is the way in; the constructor is public so that the copy
    // rules can be exercised on their own.
    explicit NPEngine(const NPNetscapeFuncs* browser);

    NPEngine(const NPEngine&) = delete;
    NPEngine& operator=(const NPEngine&) = delete;

    // Whether the browser offers per-URL values (proxy settings); only logged.
    bool ProxyConfigurationPresent() const { return proxyConfiguration_; }

private:
    static NPEngine* _instance;

    bool proxyConfiguration_ = false;
};

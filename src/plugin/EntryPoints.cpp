/*
 * Module entry points the browser calls by name. NP_Initialize starts, in this order, the log, the
 * browser table copy, the plug-in table, the XML libraries, the message texts and the CRL and
 * key-password helpers. It returns at the first failure without undoing the steps before it.
 * NP_Shutdown removes the helpers, the texts, the libraries and the log, but leaves the NPEngine
 * in place. Both catch every exception, so none reaches the browser.
 */
#include "plugin/EntryPoints.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "crypto/CRLSource.h"
#include "dialogs/CRLDownloadSource.h"
#include "dialogs/KeyPasswordDlg.h"
#include "platform/keystore/FileKeyStore.h"
#include "plugin/InstanceCallbacks.h"
#include "plugin/NPEngine.h"
#include "plugin/PluginInfo.h"
#include "plugin/XmlLibraries.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"

namespace {

const char kInitialize[] = "NP_Initialize";

void LogBanner() {
    QLOG(kInitialize, "\n\n%s", std::string(80, '-').c_str());
    // ctime_r needs at least 26 bytes and writes text ending in a newline, which ends the banner
    // line.
    char now[64] = "";
    const time_t seconds = time(nullptr);
    ctime_r(&seconds, now);
    QLOG(kInitialize, " *** Starting new %s %s instance at %s", kProductName, kProductVersion, now);
}

}  // namespace

extern "C" {

NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs) {
    // Nothing may unwind into the browser.
    try {
        Logger::Init();
        LogBanner();
        // Init returns true at once when an engine already exists, so a second NP_Initialize keeps
        // the first browser table and never looks at `browserFuncs`.
        if (!NPEngine::Init(browserFuncs)) return NPERR_INVALID_FUNCTABLE_ERROR;
        if (pluginFuncs) {
            const NPError filled = NP_GetEntryPoints(pluginFuncs);
            if (filled != NPERR_NO_ERROR) return filled;
        }
        if (!XmlLibraries::Start()) {
            QLOG(kInitialize, "The XML libraries could not be started");
            return NPERR_GENERIC_ERROR;
        }
        MsgLoaderFile::Instance();
        Crypto::CRLSource::Install(std::make_shared<CRLDownloadSource>());
        Platform::FileKeyStore::SetDefaultSecretPrompt(std::make_shared<KeyPasswordDlg>());
        return NPERR_NO_ERROR;
    } catch (...) {
        return NPERR_GENERIC_ERROR;
    }
}

NPError NP_GetEntryPoints(NPPluginFuncs* pluginFuncs) {
    if (!pluginFuncs || pluginFuncs->size < kMinPluginTableSize)
        return NPERR_INVALID_FUNCTABLE_ERROR;

    // Value-initialised, so any slot not set below is null.
    NPPluginFuncs filled{};
    filled.version = kPluginTableVersion;
    filled.newp = &NPP_New;
    filled.destroy = &NPP_Destroy;
    filled.setwindow = &NPP_SetWindow;
    filled.newstream = &NPP_NewStream;
    filled.destroystream = &NPP_DestroyStream;
    filled.asfile = &NPP_StreamAsFile;
    filled.writeready = &NPP_WriteReady;
    filled.write = &NPP_Write;
    filled.print = &NPP_Print;
    filled.event = &NPP_HandleEvent;
    filled.urlnotify = &NPP_URLNotify;
    filled.javaClass = nullptr;
    filled.getvalue = &NPP_GetValue;
    filled.setvalue = &NPP_SetValue;

    // The host's table may end inside a slot (116 bytes end inside `setvalue`): writing
    // that slot would run past the table, so only whole slots are written.
    const size_t room =
        pluginFuncs->size < sizeof(NPPluginFuncs) ? pluginFuncs->size : sizeof(NPPluginFuncs);
    const size_t slots = offsetof(NPPluginFuncs, newp);
    // Rounds the room after the header down to whole pointers. On a 64-bit build `slots` is 8, so
    // a size of 116 gives (108 / 8) * 8 = 104 bytes: the thirteen slots through getvalue, with
    // setvalue left unwritten.
    const size_t end = slots + (room - slots) / sizeof(void*) * sizeof(void*);
    // `size` keeps the host's value; only `version` and the slots are written.
    pluginFuncs->version = filled.version;
    memcpy(reinterpret_cast<char*>(pluginFuncs) + slots, reinterpret_cast<char*>(&filled) + slots,
           end - slots);
    return NPERR_NO_ERROR;
}

NPError NP_Shutdown() {
    try {
        // Joins the CRL downloads a cancel left running, before the module can go away.
        Crypto::CRLSource::Install(nullptr);
        // Key passwords remembered for the session go with it.
        Platform::FileKeyStore::SetDefaultSecretPrompt(nullptr);
        MsgLoaderBase::Release();
        XmlLibraries::Stop();
        // Logged before Logger::Release, after which the log is closed.
        QLOG("NP_Shutdown", "Ending instance%s\n\n", std::string(65, '-').c_str());
        Logger::Release();
    } catch (...) {
    }
    // An exception part way through skips the remaining steps but still reports success.
    return NPERR_NO_ERROR;
}

const char* NP_GetMIMEDescription() { return kMimeDescription; }

NPError NP_GetValue(void*, NPPVariable variable, void* value) {
    if (!value) return NPERR_INVALID_PARAM;
    switch (variable) {
        case NPPVpluginNameString:
            *static_cast<const char**>(value) = kPluginName;
            return NPERR_NO_ERROR;
        case NPPVpluginDescriptionString:
            *static_cast<const char**>(value) = kPluginDescription;
            return NPERR_NO_ERROR;
        default:
            return NPERR_INVALID_PARAM;
    }
}

}  // extern "C"

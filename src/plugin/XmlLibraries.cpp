/*
 * Records in one file-level stage how far start-up got, so that a failed Start or a Stop undoes
 * exactly the steps that were reached, newest first.
 */
#include "plugin/XmlLibraries.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "engine/XPathRuntime.h"
#include "xmlsec/HmacAlgorithmHandler.h"
#include "xmlsec/MacCryptoProvider.h"

namespace XmlLibraries {

namespace {

enum Stage { kStopped, kParser, kSignatures };

Stage stage = kStopped;

void StopFrom(Stage from) {
    // The signature library is terminated before the parser, the reverse of the start order.
    if (from >= kSignatures) XSECPlatformUtils::Terminate();
    if (from >= kParser) {
        XPathRuntime::Stop();
        xercesc::XMLPlatformUtils::Terminate();
    }
}

}  // namespace

bool Start() {
    if (stage != kStopped) return true;
    try {
        xercesc::XMLPlatformUtils::Initialize("en_US");
        // The stage advances after each step that succeeds, so the catch block knows which steps
        // to undo.
        stage = kParser;
        // The library owns the provider from here on and deletes it in Terminate.
        XSECPlatformUtils::Initialise(new MacCryptoProvider());
        stage = kSignatures;
        HmacAlgorithmHandler::Register();
    } catch (...) {
        const Stage reached = stage;
        // The stage is reset before cleanup, so a StopFrom that throws (swallowed below) still
        // leaves Running() false and lets a later Start retry.
        stage = kStopped;
        try {
            StopFrom(reached);
        } catch (...) {
        }
        return false;
    }
    return true;
}

void Stop() {
    const Stage reached = stage;
    // The stage is cleared before StopFrom as well, so if it throws to the caller the state
    // already reads stopped.
    stage = kStopped;
    StopFrom(reached);
}

bool Running() { return stage != kStopped; }

}  // namespace XmlLibraries

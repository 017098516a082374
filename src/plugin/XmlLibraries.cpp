#include "plugin/XmlLibraries.h"

#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "xmlsec/HmacAlgorithmHandler.h"
#include "xmlsec/MacCryptoProvider.h"

namespace XmlLibraries {

namespace {

enum Stage { kStopped, kParser, kXPath, kXslt, kSignatures };

Stage stage = kStopped;

void StopFrom(Stage from) {
    if (from >= kSignatures) XSECPlatformUtils::Terminate();
    if (from >= kXslt) xalanc::XalanTransformer::terminate();
    if (from >= kXPath) xalanc::XPathEvaluator::terminate();
    if (from >= kParser) xercesc::XMLPlatformUtils::Terminate();
}

}  // namespace

bool Start() {
    if (stage != kStopped) return true;
    try {
        xercesc::XMLPlatformUtils::Initialize("en_US");
        stage = kParser;
        xalanc::XPathEvaluator::initialize(*xercesc::XMLPlatformUtils::fgMemoryManager);
        stage = kXPath;
        xalanc::XalanTransformer::initialize(*xercesc::XMLPlatformUtils::fgMemoryManager);
        stage = kXslt;
        // The library owns the provider from here on and deletes it in Terminate.
        XSECPlatformUtils::Initialise(new MacCryptoProvider());
        stage = kSignatures;
        HmacAlgorithmHandler::Register();
    } catch (...) {
        const Stage reached = stage;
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
    stage = kStopped;
    StopFrom(reached);
}

bool Running() { return stage != kStopped; }

}  // namespace XmlLibraries

#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "engine/XPathRuntime.h"
#include "support/Logger.h"
#include "xmlsec/MacCryptoProvider.h"

namespace {

// The XML libraries, with our crypto provider installed as the module installs it, run once
// for the whole binary; terminating them releases their global state and the provider.
class XmlLibrariesEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Logger::SetHomeDirectory("/nonexistent/quorvex-unit-tests");
        xercesc::XMLPlatformUtils::Initialize("en_US");
        XSECPlatformUtils::Initialise(new MacCryptoProvider());
    }
    void TearDown() override {
        XSECPlatformUtils::Terminate();
        // Operations start Xalan when they first need it; it stops before Xerces.
        XPathRuntime::Stop();
        xercesc::XMLPlatformUtils::Terminate();
        Logger::Release();
    }
};

::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new XmlLibrariesEnvironment);

}  // namespace

#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "support/Logger.h"
#include "xmlsec/MacCryptoProvider.h"

namespace {

// The XML libraries run once for the whole binary, with our provider installed as the module
// installs it; terminating them at the end releases their global state (and the provider).
class XmlSecEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Logger::SetHomeDirectory("/nonexistent/quorvex-unit-tests");
        xercesc::XMLPlatformUtils::Initialize();
        XSECPlatformUtils::Initialise(new MacCryptoProvider());
    }
    void TearDown() override {
        XSECPlatformUtils::Terminate();
        xercesc::XMLPlatformUtils::Terminate();
        Logger::Release();
    }
};

::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new XmlSecEnvironment);

}  // namespace

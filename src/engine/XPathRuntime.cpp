/*
 * Starts Xalan's XPath evaluator at most once and stops it only after a start, tracked by one
 * file-local flag that Stop clears before terminating.
 */
#include "engine/XPathRuntime.h"

#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xercesc/util/PlatformUtils.hpp>

namespace XPathRuntime {

namespace {

bool running = false;

}  // namespace

void Require() {
    if (running) return;
    xalanc::XPathEvaluator::initialize(*xercesc::XMLPlatformUtils::fgMemoryManager);
    running = true;
}

void Stop() {
    if (!running) return;
    running = false;
    xalanc::XPathEvaluator::terminate();
}

}  // namespace XPathRuntime

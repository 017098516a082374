#pragma once

// The process-wide start and stop of the XML libraries the engine uses: the Xerces-C
// parser platform and XML-Security-C. Xalan-C's XPath evaluator starts on first use
// (XPathRuntime) and stops here with the others. Main thread only.
namespace XmlLibraries {

// Starts them in that order, unless they are running already. An exception from one of
// them stops the ones already started and answers false.
bool Start();

// Stops what Start started, in reverse order. Nothing when they are not running.
void Stop();

bool Running();

}  // namespace XmlLibraries

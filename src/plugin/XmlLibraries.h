#pragma once

// The process-wide start and stop of the XML libraries the engine uses: the Xerces-C
// parser platform, Xalan-C's XPath evaluator and XSLT transformer, and XML-Security-C.
// Main thread only.
namespace XmlLibraries {

// Starts them in that order, unless they are running already. An exception from one of
// them stops the ones already started and answers false.
bool Start();

// Stops what Start started, in reverse order. Nothing when they are not running.
void Stop();

bool Running();

}  // namespace XmlLibraries

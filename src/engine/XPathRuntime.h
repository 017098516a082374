#pragma once

// Xalan-C's XPath evaluator, started when XPath is first evaluated rather than with the
// other XML libraries: only template signing selects by XPath, and starting Xalan costs
// every module load. Needs the Xerces platform running. Main thread only.
namespace XPathRuntime {

// Starts the evaluator unless it runs already. Raises Xalan's exceptions (then it does not
// run).
void Require();

// Stops the evaluator when Require started it; before Xerces stops.
void Stop();

}  // namespace XPathRuntime

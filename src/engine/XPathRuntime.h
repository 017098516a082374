#pragma once

// Xalan-C's XPath evaluator, started when an operation first may evaluate XPath rather than
// with the other XML libraries: starting Xalan would cost every module load. Template
// signing selects by XPath; XML-Security-C evaluates the XPath transforms of whatever it
// loads (references, Manifests, RetrievalMethod of KeyInfo, also in encrypted documents),
// and its Xalan crashes when it was not started. Needs the Xerces platform running. Main
// thread only.
namespace XPathRuntime {

// Starts the evaluator unless it runs already. Raises Xalan's exceptions (then it does not
// run).
void Require();

// Stops the evaluator when Require started it; before Xerces stops.
void Stop();

}  // namespace XPathRuntime

#pragma once

#include <duktape.h>

#include <string>
#include <vector>

namespace host {

class PluginModule;

// Runs one page script in a Duktape heap with the host's globals:
//   plugin          the scriptable object of a first instance
//   newInstance()   the scriptable object of a further instance
//   print(...)      its arguments as text, separated by blanks, on standard output
//   readFile(path)  a file's UTF-8 text; throws when it cannot be read
//   writeFile(path, text)  writes text as UTF-8; throws when it cannot
//   args            the arguments after the script's path
//   env(name)       an environment variable, or undefined
//   exit(code)      ends the script with that exit status (it unwinds like an exception;
//                   a try/catch may intercept the unwinding, never the status)
// Main thread only; one runner at a time.
class ScriptRunner {
public:
    // `module` must be loaded and must outlive the runner.
    ScriptRunner(PluginModule& module, std::vector<std::string> args);
    ~ScriptRunner();

    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Runs the script at `path`. The exit status: 0 when it ends, the code it gave exit(),
    // 1 for an uncaught exception or a script that cannot be read, 2 when the first
    // instance cannot be made. Messages go to standard error.
    int Run(const std::string& path);

    // Releases every plug-in object the script still holds and destroys the heap.
    void Close();

private:
    friend struct RunnerAccess;

    PluginModule& module_;
    std::vector<std::string> args_;
    duk_context* ctx_ = nullptr;
    bool exitRequested_ = false;
    int exitCode_ = 0;
};

}  // namespace host

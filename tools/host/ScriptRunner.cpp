/*
 * Runs a page script in a Duktape heap. Run reads the file, creates the heap, attaches the variant
 * bridge, and makes the first plug-in instance. It then publishes that instance and the native
 * globals, and compiles and calls the script under protected calls. The natives find the runner
 * through the file-level pointer `current`, which Run sets and Close clears, and RunnerAccess lets
 * them reach its private members. Each native is split into an Impl, which does the C++ work and
 * returns a Step, and a wrapper whose Finish turns that Step into a return count or a throw.
 */
#include "host/ScriptRunner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/PluginModule.h"
#include "host/Utf8.h"
#include "host/VariantBridge.h"

// Native functions keep their C++ objects inside helpers that return before Duktape
// throws (it throws with longjmp, which must not cross C++ frames).

namespace host {

namespace {

// Set by Run and cleared by Close of the same runner, which allows one runner at a time.
ScriptRunner* current = nullptr;

// A hidden symbol, so script code cannot read or forge the marker.
const char kExitMarker[] = DUK_HIDDEN_SYMBOL("exit");

enum class Step { kValue, kNone, kThrow };

// kValue returns 1, making the top of the stack the result; kNone returns 0, which gives
// undefined. kThrow throws the top value, and duk_throw does not return.
duk_ret_t Finish(duk_context* ctx, Step step) {
    if (step == Step::kThrow) return duk_throw(ctx);
    return step == Step::kValue ? 1 : 0;
}

// The message is converted to Duktape's form and passed through "%s", so a '%' in it is not read
// as a format directive.
Step PushError(duk_context* ctx, const std::string& message) {
    const std::string text = FromUtf8(message.data(), message.size());
    duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", text.c_str());
    return Step::kThrow;
}

void PushUtf8(duk_context* ctx, const std::string& utf8) {
    const std::string text = FromUtf8(utf8.data(), utf8.size());
    duk_push_lstring(ctx, text.data(), text.size());
}

// duk_safe_to_lstring coerces any value and catches errors from the coercion itself. A value whose
// toString throws therefore yields text here instead of unwinding through C++.
std::string Utf8At(duk_context* ctx, duk_idx_t index) {
    duk_size_t length = 0;
    const char* text = duk_safe_to_lstring(ctx, index, &length);
    return ToUtf8(text, length);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Reading to the end sets eofbit as expected, so only bad() counts as a read failure.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

// The natives reach the runner's private state through this.
struct RunnerAccess {
    static Step NewInstance(duk_context* ctx) {
        std::string error;
        // PushAdoptedObject takes over the one reference NewInstance returned.
        NPObject* object = current->module_.NewInstance(error);
        if (!object) return PushError(ctx, "newInstance: " + error);
        PushAdoptedObject(ctx, object);
        return Step::kValue;
    }

    static Step Exit(duk_context* ctx) {
        current->exitRequested_ = true;
        // Only the low 8 bits are kept, as for a process status: exit(256) gives 0 and exit(-1)
        // gives 255.
        current->exitCode_ = duk_is_undefined(ctx, 0) ? 0 : (duk_to_int(ctx, 0) & 0xFF);
        // Unwinds the script; Run recognises the marker.
        duk_push_error_object(ctx, DUK_ERR_ERROR, "exit(%d)", current->exitCode_);
        duk_push_true(ctx);
        duk_put_prop_string(ctx, -2, kExitMarker);
        return Step::kThrow;
    }
};

namespace {

duk_ret_t NewInstance(duk_context* ctx) { return Finish(ctx, RunnerAccess::NewInstance(ctx)); }

duk_ret_t Exit(duk_context* ctx) { return Finish(ctx, RunnerAccess::Exit(ctx)); }

Step PrintImpl(duk_context* ctx) {
    std::string line;
    const duk_idx_t count = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < count; ++i) {
        if (i) line += ' ';
        line += Utf8At(ctx, i);
    }
    line += '\n';
    // The output is flushed per line, so it appears in order with anything the plug-in writes.
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
    return Step::kNone;
}

duk_ret_t Print(duk_context* ctx) { return Finish(ctx, PrintImpl(ctx)); }

Step ReadFileImpl(duk_context* ctx) {
    const std::string path = Utf8At(ctx, 0);
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return PushError(ctx, "readFile: cannot read " + path);
    PushUtf8(ctx, bytes);
    return Step::kValue;
}

duk_ret_t ReadFile(duk_context* ctx) { return Finish(ctx, ReadFileImpl(ctx)); }

Step WriteFileImpl(duk_context* ctx) {
    const std::string path = Utf8At(ctx, 0);
    const std::string text = Utf8At(ctx, 1);
    // Checking the stream after close covers failures to open, to write and to flush.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) return PushError(ctx, "writeFile: cannot write " + path);
    return Step::kNone;
}

duk_ret_t WriteFile(duk_context* ctx) { return Finish(ctx, WriteFileImpl(ctx)); }

Step EnvImpl(duk_context* ctx) {
    const std::string name = Utf8At(ctx, 0);
    const char* value = getenv(name.c_str());
    // An unset variable gives undefined; a variable set to an empty value gives "".
    if (!value) return Step::kNone;
    PushUtf8(ctx, value);
    return Step::kValue;
}

duk_ret_t Env(duk_context* ctx) { return Finish(ctx, EnvImpl(ctx)); }

// Duktape's fatal handler must not return, so the process aborts.
void Fatal(void*, const char* message) {
    fprintf(stderr, "quorvex-host: fatal script engine error: %s\n", message ? message : "");
    abort();
}

// `args` sets how many arguments the function sees; DUK_VARARGS passes all of them.
void Register(duk_context* ctx, const char* name, duk_c_function function, duk_idx_t args) {
    duk_push_c_function(ctx, function, args);
    duk_put_global_string(ctx, name);
}

// The text of the error on top: its stack trace when it has one.
std::string ErrorText(duk_context* ctx) {
    duk_size_t length = 0;
    // The error on top is replaced by its stack trace, or by its string form when it has none.
    duk_safe_to_stacktrace(ctx, -1);
    const char* text = duk_get_lstring(ctx, -1, &length);
    return ToUtf8(text ? text : "", length);
}

}  // namespace

ScriptRunner::ScriptRunner(PluginModule& module, std::vector<std::string> args)
    : module_(module), args_(std::move(args)) {}

ScriptRunner::~ScriptRunner() { Close(); }

int ScriptRunner::Run(const std::string& path) {
    std::string source;
    if (!ReadWholeFile(path, source)) {
        fprintf(stderr, "quorvex-host: cannot read %s\n", path.c_str());
        return 1;
    }

    // A heap from an earlier Run is torn down first, so a runner can run more than once.
    Close();
    ctx_ = duk_create_heap(nullptr, nullptr, nullptr, nullptr, &Fatal);
    if (!ctx_) {
        fprintf(stderr, "quorvex-host: cannot create the script engine\n");
        return 1;
    }
    current = this;
    exitRequested_ = false;
    exitCode_ = 0;
    // The bridge is attached before any plug-in object enters the heap. Its heap pointer and stash
    // table are needed once values pass between script and plug-in.
    AttachBridge(ctx_);

    std::string error;
    NPObject* first = module_.NewInstance(error);
    if (!first) {
        fprintf(stderr, "quorvex-host: %s\n", error.c_str());
        // The heap created above stays until Close or the destructor.
        return 2;
    }
    PushAdoptedObject(ctx_, first);
    duk_put_global_string(ctx_, "plugin");
    Register(ctx_, "newInstance", &NewInstance, 0);
    Register(ctx_, "print", &Print, DUK_VARARGS);
    Register(ctx_, "readFile", &ReadFile, 1);
    Register(ctx_, "writeFile", &WriteFile, 2);
    Register(ctx_, "env", &Env, 1);
    Register(ctx_, "exit", &Exit, 1);
    duk_push_array(ctx_);
    for (size_t i = 0; i < args_.size(); ++i) {
        PushUtf8(ctx_, args_[i]);
        duk_put_prop_index(ctx_, -2, static_cast<duk_uarridx_t>(i));
    }
    duk_put_global_string(ctx_, "args");

    const std::string text = FromUtf8(source.data(), source.size());
    // The filename on top is consumed by the compile. Either the compile error or the function
    // takes its place, and duk_pcall then replaces the function with its result or error. Exactly
    // one value is therefore left for the pop below.
    PushUtf8(ctx_, path);
    int status = 0;
    if (duk_pcompile_lstring_filename(ctx_, 0, text.data(), text.size()) != 0 ||
        duk_pcall(ctx_, 0) != DUK_EXEC_SUCCESS) {
        // An error raised by exit() is not reported; exitRequested_ tells it apart from a real
        // failure.
        if (!exitRequested_) {
            fprintf(stderr, "%s: uncaught exception: %s\n", path.c_str(), ErrorText(ctx_).c_str());
            status = 1;
        }
    }
    duk_pop(ctx_);
    return exitRequested_ ? exitCode_ : status;
}

void ScriptRunner::Close() {
    if (!ctx_) return;
    // Plug-in references are released while the heap and the bridge still work, since releasing a
    // plug-in object can call back into script objects.
    ReleaseScriptReferences();
    duk_destroy_heap(ctx_);
    ctx_ = nullptr;
    DetachBridge();
    if (current == this) current = nullptr;
}

}  // namespace host

// quorvex-native: the native messaging host of the Quorvex browser extension. The browser
// starts it for one connection and speaks the native messaging protocol on its standard
// input and output; it loads the plug-in module and runs the connection's requests on one
// instance of it.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "native/Framing.h"
#include "native/Session.h"
#include "support/MsgLoader.h"

namespace {

using nlohmann::json;

// Requests are flat: a request, its parameter object and the certificate entries in it.
constexpr int kMaxDepth = 4;
// A reply over kMaxOutbound goes in parts of at most this many bytes of its text (escaping
// at most doubles them).
constexpr std::size_t kPartSize = 128 * 1024;

struct TooDeep {};

json ErrorReply(const json& id, int code, int message, int language) {
    MsgLoaderBase* texts = MsgLoaderFile::Instance();
    texts->SetLanguage(language);
    return json{{"id", id}, {"error", {{"code", code}, {"message", texts->Message(message)}}}};
}

// The language a request asks its messages in (its parameter object's "lang").
int LanguageOf(const json& request) {
    const auto prop = request.find("prop");
    if (prop == request.end() || !prop->is_object()) return 0;
    const auto lang = prop->find("lang");
    return lang != prop->end() && lang->is_number_integer() ? lang->get<int>() & 0xFFFF : 0;
}

json Respond(native::Session& session, const std::string& text) {
    json request;
    try {
        request = json::parse(text, [](int depth, json::parse_event_t, json&) {
            if (depth > kMaxDepth) throw TooDeep{};
            return true;
        });
    } catch (const json::exception&) {
        return ErrorReply(nullptr, native::kMalformed, 790, 0);
    } catch (const TooDeep&) {
        return ErrorReply(nullptr, native::kMalformed, 790, 0);
    }
    const auto id = request.is_object() ? request.find("id") : request.end();
    const auto op = request.is_object() ? request.find("op") : request.end();
    if (id == request.end() || !id->is_number_unsigned() || op == request.end() || !op->is_string())
        return ErrorReply(nullptr, native::kMalformed, 790, 0);
    const int language = LanguageOf(request);
    try {
        return json{{"id", *id}, {"result", session.Run(op->get<std::string>(), request)}};
    } catch (const native::RequestError& error) {
        return ErrorReply(*id, error.code, error.message, language);
    } catch (const json::exception&) {
        return ErrorReply(*id, native::kMalformed, 790, language);
    }
}

// Texts from the module may hold bytes that are not UTF-8; JSON carries U+FFFD for them.
std::string Dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Where a part may end: not inside a UTF-8 sequence.
std::size_t PartEnd(const std::string& text, std::size_t start) {
    std::size_t end = std::min(text.size(), start + kPartSize);
    while (end < text.size() && end > start &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

bool Send(int fd, const json& reply) {
    const std::string text = Dump(reply);
    if (text.size() <= native::kMaxOutbound) return native::WriteFrame(fd, text);
    // The extension joins the parts' texts and reads the reply from them.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = PartEnd(text, start);
        const json part{{"id", reply["id"]},
                        {"part", text.substr(start, end - start)},
                        {"more", end < text.size()}};
        if (!native::WriteFrame(fd, Dump(part))) return false;
        start = end;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Browsers pass the caller's origin (and on some platforms a window handle); a person
    // who runs the host by hand gets told what it is.
    if (argc > 1 && !strcmp(argv[1], "--help")) {
        puts(
            "quorvex-native: the native messaging host of the Quorvex browser extension;\n"
            "browsers start it, it speaks length-prefixed JSON on standard input and output.");
        return 0;
    }
    // Replies get a descriptor of their own: whatever the module or a library prints goes to
    // standard error instead of into the message stream.
    const int replies = dup(STDOUT_FILENO);
    if (replies < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
    native::Session session(host::PluginModule::BesideExecutable());
    for (;;) {
        std::string text;
        const native::FrameStatus status =
            native::ReadFrame(STDIN_FILENO, native::kMaxInbound, text);
        if (status == native::FrameStatus::End) break;
        json reply;
        if (status == native::FrameStatus::Message) {
            try {
                reply = Respond(session, text);
            } catch (const std::bad_alloc&) {
                reply = ErrorReply(nullptr, native::kTooLarge, 791, 0);
            }
        } else {
            reply = ErrorReply(
                nullptr,
                status == native::FrameStatus::TooLarge ? native::kTooLarge : native::kMalformed,
                status == native::FrameStatus::TooLarge ? 791 : 790, 0);
        }
        if (!Send(replies, reply) || status == native::FrameStatus::Truncated) break;
    }
    MsgLoaderBase::Release();
    return 0;
}

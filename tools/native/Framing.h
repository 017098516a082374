#pragma once

// The WebExtensions native messaging frame: a 32-bit length in the machine's byte order,
// then that many bytes of UTF-8 JSON. Used on blocking file descriptors; one thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace native {

// Chromium refuses a message from the host above 1 MB.
constexpr std::size_t kMaxOutbound = 1024 * 1024;
// The protocol allows 4 GB towards the host; nothing a page sends needs more than this.
constexpr std::size_t kMaxInbound = 64 * 1024 * 1024;

enum class FrameStatus {
    Message,    // `text` holds the message
    End,        // the stream ended before a frame began: the browser closed the connection
    Truncated,  // the stream ended inside a frame
    TooLarge,   // the frame was longer than the cap; its bytes were read and dropped
};

// Reads the next frame from `fd`. A frame over `cap` bytes is consumed in small pieces (so
// that the next frame is found) and reported as TooLarge without being kept.
FrameStatus ReadFrame(int fd, std::size_t cap, std::string& text);

// Writes one frame; false when the message exceeds kMaxOutbound or the stream is closed.
bool WriteFrame(int fd, const std::string& text);

}  // namespace native

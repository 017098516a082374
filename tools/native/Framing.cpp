/*
 * Reads and writes native messaging frames on blocking descriptors. ReadFrame reads the 4-byte
 * length through ReadFully. It then reads the body into the caller's string or, for a frame over
 * the cap, drains it in 64 KB pieces. WriteFrame sends the length and then the body through
 * WriteFully. Both helpers retry after EINTR and loop over short transfers.
 */
#include "native/Framing.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

namespace native {

namespace {

// Reads exactly `length` bytes; fewer only at the end of the stream. -1 on a read error.
long ReadFully(int fd, char* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = read(fd, buffer + done, length - done);
        // A signal that interrupts the read is not an error; the same read is retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        // End of stream: the short count tells the caller how far it got.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

bool WriteFully(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t put = write(fd, bytes, length);
        if (put < 0 && errno == EINTR) continue;
        // A zero-byte write is treated as failure, since retrying it could loop forever.
        if (put <= 0) return false;
        bytes += put;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

FrameStatus ReadFrame(int fd, std::size_t cap, std::string& text) {
    text.clear();
    uint32_t length = 0;
    const long head = ReadFully(fd, reinterpret_cast<char*>(&length), sizeof(length));
    // No byte at all is a clean close; one to three bytes of length count as Truncated.
    if (head == 0) return FrameStatus::End;
    if (head != sizeof(length)) return FrameStatus::Truncated;
    // The body is read into a stack buffer and thrown away, so the stream stays aligned on the
    // next frame. For example, with a 64 MB cap, a 100 MB frame is drained in 1600 reads of 64 KB.
    if (length > cap) {
        char sink[64 * 1024];
        for (uint32_t left = length; left > 0;) {
            const std::size_t piece = left < sizeof(sink) ? left : sizeof(sink);
            if (ReadFully(fd, sink, piece) != static_cast<long>(piece))
                return FrameStatus::Truncated;
            left -= static_cast<uint32_t>(piece);
        }
        return FrameStatus::TooLarge;
    }
    text.resize(length);
    if (ReadFully(fd, text.data(), length) != static_cast<long>(length)) {
        // Cleared so the caller never sees a partial body.
        text.clear();
        return FrameStatus::Truncated;
    }
    return FrameStatus::Message;
}

bool WriteFrame(int fd, const std::string& text) {
    if (text.size() > kMaxOutbound) return false;
    const uint32_t length = static_cast<uint32_t>(text.size());
    char head[sizeof(length)];
    memcpy(head, &length, sizeof(length));
    return WriteFully(fd, head, sizeof(head)) && WriteFully(fd, text.data(), text.size());
}

}  // namespace native

#pragma once

// A pull-style byte stream over a URL that never blocks for long, so that its reader can
// interleave reads with thread interruption points or keep a modal window alive.
//
// A stream starts its transfer on the first read, belongs to the one thread that reads
// it, and cannot be restarted. Deleting it in the middle of a transfer abandons the
// transfer.
class URLStream {
public:
    URLStream() = default;
    URLStream(const URLStream&) = delete;
    URLStream& operator=(const URLStream&) = delete;
    virtual ~URLStream() = default;

    // Copies at most `length` bytes into `buffer`, which must hold `length` bytes.
    // Returns:
    //   > 0  that many bytes were copied;
    //   0    nothing available at this moment: call again;
    //   -1   end of the resource: everything has been delivered. A transfer that failed
    //        before any byte arrived (unknown host, refused connection) also ends this
    //        way, so an end without any data means a failed download;
    //   -2   failure: the stream is unusable (and stays so).
    // A Boost.Thread interruption point: throws boost::thread_interrupted when the calling
    // thread has been asked to stop. Nothing else is thrown.
    virtual long read(unsigned char* buffer, unsigned long length) = 0;

    // The server's status of an http or https transfer once the stream has ended (-1 or
    // -2): 200, 404, ...; 0 for other schemes or when no response arrived.
    virtual long ResponseCode() const { return 0; }
};

// A new stream over `url` for this platform; never null, the caller owns it (delete).
// Construction never fails visibly: a stream that could not be set up answers every read
// with -2. `url` may be null (the transfer then ends without data).
URLStream* CreateURLStream(const char* url);

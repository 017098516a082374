#pragma once

// The network exchange with a timestamp authority: one SOAP 1.1 request posted over HTTP or
// HTTPS with libcurl, within the deployment's time-outs. Main thread; blocks for the
// exchange.

#include <string>

#include "platform/AccessPolicy.h"
#include "platform/keystore/KeyStore.h"

// Why an exchange failed: a result code with the number of its message text, or code 0
// (messageNumber 0) whose message is `detail` itself. `detail` is always loggable text.
class TSAExchangeError {
public:
    TSAExchangeError(int code, int messageNumber, std::string detail)
        : code_(code), messageNumber_(messageNumber), detail_(std::move(detail)) {}
    int code() const { return code_; }
    int messageNumber() const { return messageNumber_; }
    const std::string& detail() const { return detail_; }

private:
    int code_;
    int messageNumber_;
    std::string detail_;
};

struct TSAConnection {
    std::string url;                               // "http://" or "https://" (any letter case)
    Platform::AccessPolicy::NetworkLimits limits;  // time-outs and the reply size cap
    // Used for https only, and then required: the trust anchors for the server's
    // certificate and the client identity. Not owned; lives during the call.
    const Platform::KeyStore* keyStore = nullptr;
    Platform::Bytes clientCertificate;  // DER; empty: no client certificate
};

struct TSAReply {
    long httpStatus = 0;
    std::string body;
};

// Replies larger than this (or than the policy's cap, if smaller) are refused rather than
// held in memory.
constexpr std::size_t kMaxTSAReplyBytes = 16 * 1024 * 1024;

// Posts `envelope` (UTF-8) to connection.url with Content-Type "text/xml; charset=utf-8" and
// an empty SOAPAction header, directly (no proxy, no redirects), and returns the reply of
// any HTTP status. Throws TSAExchangeError: -85 (message 670) when connecting or the whole
// exchange exceeds its time-out; -86 (message 671) when the server's certificate does not
// chain to a trust anchor of the key store or does not name the host; -89 (message 674)
// when the client identity cannot be used; code 0 with libcurl's text for every other
// failure (unknown host, refused connection, a reply cut short, a reply over
// kMaxTSAReplyBytes, a URL of another scheme).
TSAReply PostSoap(const TSAConnection& connection, const std::string& envelope);

/*
 * Posts one SOAP request and collects the reply. PostSoap checks the URL scheme and, for https,
 * that a key store is present, then sets up a libcurl easy handle with fixed headers and makes one
 * blocking POST. During that POST, Collect gathers the reply body and PrepareTls passes the
 * OpenSSL context to the key store. Both callbacks share one Transfer, which also records why a
 * transfer stopped, so that Fail can turn libcurl's code into a TSAExchangeError. A finished
 * exchange is returned with its HTTP status, whatever that status is.
 */
#include "engine/TSAClient.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/QvexRecords.h"
#include "support/Logger.h"

namespace {

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks of one transfer share.
struct Transfer {
    // Not owned; PrepareTls reads its key store and client certificate during the handshake.
    const TSAConnection* connection;
    uint64_t maxBytes;
    std::string body;
    bool tooLarge = false;
    Platform::KeyStoreStatus tlsStatus = Platform::kStatusSuccess;
};

// libcurl may call this many times per reply, each time with size * count bytes.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    // The cap is checked before appending, so body never grows past maxBytes: with maxBytes 1000
    // and 900 bytes held, a 200-byte chunk sets tooLarge and nothing is appended.
    if (transfer->body.size() + length > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;  // makes libcurl end the transfer with a write error
    }
    transfer->body.append(data, length);
    return length;
}

// Called by libcurl with its OpenSSL context before the handshake.
CURLcode PrepareTls(CURL*, void* sslContext, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    // The status is kept so that Fail can tell a client identity failure from any other
    // CURLE_SSL_CERTPROBLEM.
    transfer->tlsStatus = transfer->connection->keyStore->PrepareTlsContext(
        sslContext, transfer->connection->clientCertificate);
    return transfer->tlsStatus == Platform::kStatusSuccess ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

bool StartsWith(const std::string& text, const char* prefix) {
    // Compares letters without regard to case. It compares only as many characters as the prefix
    // has, so a shorter text simply fails to match.
    return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

[[noreturn]] void Fail(CURLcode code, const Transfer& transfer, const char* detail) {
    // libcurl leaves the error buffer empty for some failures; its generic text for the code is
    // used then.
    const std::string text = *detail ? detail : curl_easy_strerror(code);
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            throw TSAExchangeError(QVEX_RESULT_TSA_TIMEOUT, QVEX_MSG_TSA_TIMEOUT, text);
        case CURLE_PEER_FAILED_VERIFICATION:
            throw TSAExchangeError(QVEX_RESULT_TSA_UNTRUSTED, QVEX_MSG_TSA_UNTRUSTED, text);
        case CURLE_SSL_CERTPROBLEM:
            // A certificate problem that the key store did not report falls through to the generic
            // code-0 error.
            if (transfer.tlsStatus != Platform::kStatusSuccess) {
                throw TSAExchangeError(
                    QVEX_RESULT_TSA_CLIENT_CERT, QVEX_MSG_TSA_CLIENT_CERT,
                    "client identity: " + Platform::KeyStoreStatusText(transfer.tlsStatus));
            }
            break;
        case CURLE_WRITE_ERROR:
            // A write error without tooLarge set falls through to the generic error, with
            // libcurl's text.
            if (transfer.tooLarge)
                throw TSAExchangeError(QVEX_RESULT_UNCLASSIFIED, 0,
                                       "The reply of the timestamp service is too large");
            break;
        default:
            break;
    }
    throw TSAExchangeError(QVEX_RESULT_UNCLASSIFIED, 0, text);
}

}  // namespace

TSAReply PostSoap(const TSAConnection& connection, const std::string& envelope) {
    const bool https = StartsWith(connection.url, "https://");
    if (!https && !StartsWith(connection.url, "http://"))
        throw TSAExchangeError(QVEX_RESULT_UNCLASSIFIED, 0,
                               "The address of the timestamp service is not an http(s) URL");
    if (https && !connection.keyStore)
        throw TSAExchangeError(QVEX_RESULT_UNCLASSIFIED, 0, "No key store for the TLS connection");

    std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    std::unique_ptr<curl_slist, ListFree> headers;
    // An empty "Expect:" header stops libcurl from sending its own Expect: 100-continue with the
    // POST.
    for (const char* header :
         {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"\"", "Expect:"}) {
        // curl_slist_append returns the new head, which still contains the old list. The old
        // pointer is released, not freed, before reset, so the nodes are never freed twice.
        curl_slist* longer = curl_slist_append(headers.get(), header);
        if (!longer) throw std::bad_alloc();
        headers.release();
        headers.reset(longer);
    }
    if (!easy) throw TSAExchangeError(QVEX_RESULT_UNCLASSIFIED, 0, "libcurl could not start");

    // The effective reply cap is the smaller of the policy's maxBytes and kMaxTSAReplyBytes.
    Transfer transfer{&connection,
                      std::min<uint64_t>(connection.limits.maxBytes, kMaxTSAReplyBytes),
                      {},
                      false,
                      Platform::kStatusSuccess};
    // Starts empty so that Fail sees an empty text when libcurl wrote no detail.
    char detail[CURL_ERROR_SIZE] = "";
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, connection.url.c_str());
    // Only http and https may be used. No redirect is followed, because CURLOPT_FOLLOWLOCATION is
    // left at its default.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy string turns off any proxy, including one set in the environment.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes, so envelope must stay alive until curl_easy_perform
    // returns; it does, being the caller's reference.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, envelope.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, connection.limits.connectSeconds);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, connection.limits.totalSeconds);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
    if (https) {
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 requires the server's certificate to name the host in the URL.
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &PrepareTls);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &transfer);
    }
    QLOG("PostSoap", "Posting %zu bytes to %s (time-outs %ld s connect, %ld s total)",
         envelope.size(), connection.url.c_str(), connection.limits.connectSeconds,
         connection.limits.totalSeconds);
    const CURLcode code = curl_easy_perform(e);
    if (code != CURLE_OK) {
        QLOG("PostSoap", "Exchange failed: %s (%s)", curl_easy_strerror(code), detail);
        Fail(code, transfer, detail);
    }
    TSAReply reply;
    // Read only after a successful transfer; Fail never returns, so failed exchanges do not reach
    // this point.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply.httpStatus);
    reply.body = std::move(transfer.body);
    QLOG("PostSoap", "HTTP status %ld, %zu bytes", reply.httpStatus, reply.body.size());
    return reply;
}

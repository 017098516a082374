/*
 * Verifies HMAC signatures for the five HMAC SignatureMethod URIs with OpenSSL's EVP_MAC, and
 * leaves any other URI or key to the inherited default handler. Register installs one stateless
 * handler for each URI in kMethods. The library then calls verifyBase64Signature with the chain of
 * transformed bytes. That call maps the URI to an OpenSSL digest name, computes the full HMAC,
 * checks the requested output length against the HMAC's size, and compares only the requested
 * bits. CheckLengthElement is a separate check of the HMACOutputLength text on a SignatureMethod
 * element.
 */
#include "xmlsec/HmacAlgorithmHandler.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>
#include <vector>
#include <xercesc/util/XMLString.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/enc/XSECCryptoBase64.hpp>
#include <xsec/enc/XSECCryptoKeyHMAC.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/transformers/TXFMBase.hpp>
#include <xsec/transformers/TXFMChain.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>
#include <xsec/utils/XSECSafeBuffer.hpp>

#include "support/OpenSslHandles.h"

namespace {

// Shorter values can be forged by trying them out (CVE-2009-0217).
constexpr unsigned int kMinimumBits = 80;
const char kUnsafeLength[] = "HMACOutputLength set to unsafe value.";

// Holds the address of the library's URI pointer, not the pointer itself, so each lookup reads the
// value current at that moment rather than the one present during static initialisation.
struct Method {
    const XMLCh* const* uri;
    const char* digest;
};

const Method kMethods[] = {
    {&DSIGConstants::s_unicodeStrURIHMAC_SHA1, "SHA1"},
    {&DSIGConstants::s_unicodeStrURIHMAC_SHA224, "SHA224"},
    {&DSIGConstants::s_unicodeStrURIHMAC_SHA256, "SHA256"},
    {&DSIGConstants::s_unicodeStrURIHMAC_SHA384, "SHA384"},
    {&DSIGConstants::s_unicodeStrURIHMAC_SHA512, "SHA512"},
};

// Linear search of kMethods. A null result sends verifyBase64Signature to the default handler and
// makes IsHmacMethod false.
const char* DigestOf(const XMLCh* uri) {
    for (const Method& method : kMethods)
        if (xercesc::XMLString::equals(uri, *method.uri)) return method.digest;
    return nullptr;
}

[[noreturn]] void Refuse(const char* why) {
    throw XSECException(XSECException::AlgorithmMapperError, why);
}

// The HMAC of every byte `input` yields.
std::vector<unsigned char> ComputeHmac(TXFMChain* input, const char* digest,
                                       const XSECCryptoKeyHMAC& key) {
    safeBuffer secret;
    const unsigned int secretLength = key.getKey(secret);
    // If the fetch fails, ctx stays null and the check below raises instead of using it.
    OpenSsl::EvpMacPtr mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    OpenSsl::EvpMacCtxPtr ctx(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
        OSSL_PARAM_construct_end()};
    if (!ctx || !EVP_MAC_init(ctx.get(), secret.rawBuffer(), secretLength, params))
        Refuse("HMAC could not be started");
    unsigned char buffer[4096];
    TXFMBase* last = input->getLastTxfm();
    // Reads from the chain's last transform in 4096-byte chunks until a read returns 0 bytes.
    for (unsigned int n; (n = last->readBytes(buffer, sizeof buffer)) > 0;) {
        if (!EVP_MAC_update(ctx.get(), buffer, n)) Refuse("HMAC could not be computed");
    }
    // Sized for the largest digest, then cut to what EVP_MAC_final wrote, e.g. 32 bytes for
    // SHA256.
    std::vector<unsigned char> out(EVP_MAX_MD_SIZE);
    std::size_t length = 0;
    if (!EVP_MAC_final(ctx.get(), out.data(), &length, out.size()))
        Refuse("HMAC could not be computed");
    out.resize(length);
    return out;
}

std::vector<unsigned char> DecodeBase64(const char* text) {
    std::unique_ptr<XSECCryptoBase64> base64(XSECPlatformUtils::g_cryptoProvider->base64());
    const std::size_t length = std::strlen(text);
    std::vector<unsigned char> out(length + 3);
    base64->decodeInit();
    unsigned int n = base64->decode(reinterpret_cast<const unsigned char*>(text),
                                    static_cast<unsigned int>(length), out.data(),
                                    static_cast<unsigned int>(out.size()));
    n += base64->decodeFinish(out.data() + n, static_cast<unsigned int>(out.size() - n));
    out.resize(n);
    return out;
}

}  // namespace

XSECAlgorithmHandler* HmacAlgorithmHandler::clone() const { return new HmacAlgorithmHandler(); }

bool HmacAlgorithmHandler::verifyBase64Signature(TXFMChain* inputBytes, const XMLCh* uri,
                                                 const char* sig, unsigned int outputLength,
                                                 const XSECCryptoKey* key) const {
    const char* digest = DigestOf(uri);
    // The key-type test is what makes the static cast below valid.
    if (!digest || !key || key->getKeyType() != XSECCryptoKey::KEY_HMAC)
        return DSIGAlgorithmHandlerDefault::verifyBase64Signature(inputBytes, uri, sig,
                                                                  outputLength, key);
    const std::vector<unsigned char> hmac =
        ComputeHmac(inputBytes, digest, *static_cast<const XSECCryptoKeyHMAC*>(key));
    const unsigned int hashBits = static_cast<unsigned int>(hmac.size() * 8);
    // Example: SHA1 gives 160 hash bits, so 80 to 160 are accepted. With SHA256 (256 bits), a
    // length of 100 is below half and raises rather than returning false.
    const unsigned int bits = outputLength == 0 ? hashBits : outputLength;
    if (bits < kMinimumBits || bits < hashBits / 2 || bits > hashBits) Refuse(kUnsafeLength);
    const std::vector<unsigned char> value = DecodeBase64(sig);
    // Example: 84 bits gives whole 10 and rest 4, so the decoded value must be exactly 11 bytes.
    const std::size_t whole = bits / 8;
    const unsigned int rest = bits % 8;
    if (value.size() != whole + (rest ? 1 : 0)) return false;
    bool same = CRYPTO_memcmp(value.data(), hmac.data(), whole) == 0;
    if (rest) {
        // Example: rest 4 gives 0xFF00 >> 4 = 0x0FF0, cast to 0xF0, so only the top four bits of
        // the last byte are compared.
        const unsigned char mask = static_cast<unsigned char>(0xFF00 >> rest);
        same = same && (value[whole] & mask) == (hmac[whole] & mask);
    }
    return same;
}

void HmacAlgorithmHandler::Register() {
    // The handler has no state, so one local instance is passed for every URI.
    const HmacAlgorithmHandler handler;
    for (const Method& method : kMethods)
        XSECPlatformUtils::registerAlgorithmHandler(*method.uri, handler);
}

void HmacAlgorithmHandler::CheckLengthElement(const xercesc::DOMElement* method) {
    for (const xercesc::DOMElement* child = method ? method->getFirstElementChild() : nullptr;
         child != nullptr; child = child->getNextElementSibling()) {
        if (!xercesc::XMLString::equals(child->getNamespaceURI(),
                                        DSIGConstants::s_unicodeStrURIDSIG) ||
            !xercesc::XMLString::equals(child->getLocalName(), u"HMACOutputLength"))
            continue;
        const XMLCh* text = child->getTextContent();
        bool positive = false;
        // Whitespace anywhere is skipped, and any other non-digit, a sign included, raises.
        // Example: " 128 " passes, while " 000 " and empty text raise because no non-zero digit
        // sets positive.
        for (const XMLCh* c = text; c && *c; ++c) {
            if (*c == u' ' || *c == u'\t' || *c == u'\r' || *c == u'\n') continue;
            if (*c < u'0' || *c > u'9') Refuse(kUnsafeLength);
            positive = positive || *c != u'0';
        }
        if (!positive) Refuse(kUnsafeLength);
    }
}

bool HmacAlgorithmHandler::IsHmacMethod(const XMLCh* uri) { return DigestOf(uri) != nullptr; }

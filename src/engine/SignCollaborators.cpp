// The points where signX meets the KeyInfo writer, the eSlog writer and the status window.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/enc/XSECCryptoBase64.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "crypto/BigIntegerUtils.h"
#include "crypto/Certificate.h"
#include "dialogs/StatusSigDlg.h"
#include "engine/QvexKeyInfo.h"
#include "engine/SignContext.h"
#include "xades/EslogProperties.h"

namespace {

// Base64 text of `bytes` through the crypto provider's encoder. The output buffer is twice the
// input plus 128 bytes, which leaves room for the encoder's line breaks and its final group.
std::string Base64(const std::vector<unsigned char>& bytes) {
    std::unique_ptr<XSECCryptoBase64> encoder(XSECPlatformUtils::g_cryptoProvider->base64());
    std::vector<unsigned char> out(bytes.size() * 2 + 128);
    encoder->encodeInit();
    unsigned int n = encoder->encode(bytes.data(), static_cast<unsigned int>(bytes.size()),
                                     out.data(), static_cast<unsigned int>(out.size()));
    // encodeFinish writes the last partial group and its padding into the space after the `n`
    // bytes already written, so the total is the length of the whole text.
    n += encoder->encodeFinish(out.data() + n, static_cast<unsigned int>(out.size() - n));
    return std::string(reinterpret_cast<char*>(out.data()), n);
}

}  // namespace

void SignAddKeyInfo(SignContext& ctx) {
    QvexKeyInfo::includeInKeyInfoSig(ctx.certificate, ctx.signature, ctx.prop.outputType,
                                     ctx.idAttribute);
}

void SignAddEslogProperties(SignContext& ctx) {
    Crypto::Certificate* cert = ctx.certificate;
    // An HMAC signer has no certificate; the exception stops the operation, and signX maps it to
    // an error code.
    if (!cert) throw std::runtime_error("eSlog properties need a certificate");
    // The certificate hash is Base64-encoded and its trailing line breaks are stripped, so the
    // properties carry one bare Base64 value.
    std::string digest = Base64(cert->Hash());
    while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r')) digest.pop_back();
    createXADESEslogDSObject(ctx.document, ctx.signatureElement, digest, cert->IssuerDN(),
                             bigIntegerToString(cert->SerialNumber()));
}

void SignShowStatus(Crypto::Certificate* certificate, int32_t outputType) {
    StatusSigDlgMac dialog;
    dialog.ShowDialog(certificate, outputType);
}

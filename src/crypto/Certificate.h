#pragma once

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "crypto/BigInteger.h"

namespace Crypto {

typedef std::vector<unsigned char> ByteBuffer;

class Hash;

// Outcome of a validity check, and of a signature check over a hash.
enum CryptoStatus : int {
    Valid = 0,    // passed / the signature matches; status character '1'
    Invalid = 1,  // failed / the signature does not match; '0'
    Unknown = 2,  // not checked or not decidable; 'X'
};

struct KeyUsage {
    // What a certificate's key may be used for. The values are fixed; Any is always present.
    enum Usages : int {
        Any = 0,
        DataEncipherment = 1,  // key usage bit 0x10
        DigitalSignature = 2,  // 0x80
        KeyAgreement = 3,      // 0x08
        KeyCertSign = 4,       // 0x04
        KeyEncipherment = 5,   // 0x20
        NonRepudiation = 6,    // 0x40
        CRLSign = 7,           // 0x02
    };
};

// The certificate abstraction of the certificate layer, and the static helpers that carry
// certificate data between its textual forms: serial numbers as spaced hex (results) and
// BigInteger, thumbprints as hex or base64, key numbers as base64.
//
// The helpers are pure, thread-safe and never throw (apart from memory exhaustion):
// invalid input gives an empty buffer, an empty text or zero.
//
// The certificate interface: reading never throws (a certificate that could not be parsed
// answers with empty values); only GetAlgorithm raises Crypto::Exception. Objects are used
// on one thread at a time. Certificates handed out by a CertStore belong to it.
class Certificate {
public:
    virtual ~Certificate() = default;
    // Takes the other's certificate and key store references; the validation state of this
    // object starts over. Assigning a certificate of another implementation does nothing.
    virtual Certificate& operator=(Certificate const& other) = 0;

    // Display name of the subject (first of CN, OU, O, emailAddress), at most 1023 bytes.
    virtual std::string Subject() = 0;
    // Display name of the issuer (first of OU, O, CN, emailAddress), at most 1023 bytes.
    virtual std::string Issuer() = 0;
    // The full distinguished names, RFC 2253 as OpenSSL prints them.
    virtual std::string SubjectDN() = 0;
    virtual std::string IssuerDN() = 0;
    // True when the key store holds the private key (SignHash and Decrypt can work).
    virtual bool HasPrivateKey() = 0;
    // The serial number's magnitude; zero when absent.
    virtual BigInteger SerialNumber() = 0;
    // SHA-1 thumbprint of the DER bytes; empty when there are none or digesting failed.
    virtual std::vector<unsigned char> Hash() = 0;
    // Subject key identifier; empty when absent.
    virtual std::vector<unsigned char> SKI() = 0;
    virtual bool OutputDER(std::vector<unsigned char>& out) = 0;
    virtual bool OutputCRL(std::vector<unsigned char>& out) = 0;
    // End of the validity period, seconds since the epoch (UTC).
    virtual time_t NotAfter() = 0;
    // Decides time, chain and (when asked) revocation validity; never throws.
    virtual void Validate(bool checkRevocation) = 0;
    virtual CryptoStatus TimeValidity() = 0;
    virtual CryptoStatus ChainValidity() = 0;
    virtual CryptoStatus CRLValidity() = 0;
    // Four status characters: time, chain, 'X', revocation ("XXXX" before validation).
    virtual std::string Status() = 0;
    // 0 until a validation ran to its end, then 1.
    virtual int Error() = 0;
    // 0 for an RSA key, 1 for DSA; throws Crypto::Exception for any other key or none.
    virtual int GetAlgorithm() = 0;
    // PKCS#1 v1.5 signature of the hash's digest with the private key; empty on failure.
    // `hash` is borrowed and may be null.
    virtual std::vector<unsigned char> SignHash(Crypto::Hash* hash) = 0;
    // Checks `signature` over the hash's digest with this certificate's public key: Valid,
    // Invalid (no match), Unknown (could not be checked). Both pointers borrowed, may be null.
    virtual CryptoStatus VerifyHash(Crypto::Hash* hash, std::vector<unsigned char>* signature) = 0;
    // {Any} plus the usages the key usage extension allows.
    virtual std::set<KeyUsage::Usages> CertKeyUsage() = 0;

    // "XXXX" with positions 0, 1 and 3 set from TimeValidity, ChainValidity and CRLValidity
    // ('1' Valid, '0' Invalid, Unknown stays 'X').
    void FormatStatus(std::string& out) {
        out = "XXXX";
        out[0] = StatusChar(TimeValidity());
        out[1] = StatusChar(ChainValidity());
        out[3] = StatusChar(CRLValidity());
    }

    // Writes `length` bytes of `src` into `dst` in reverse order and returns `dst`. The
    // ranges may be the same or overlap.
    static unsigned char* ReverseData(unsigned char* dst, const unsigned char* src,
                                      unsigned int length);

    // Pairs of hex digits (either case), each pair optionally followed by one ' ' or ':'.
    // Any other character (a second separator, a missing one) gives an empty buffer; a
    // final single digit is dropped.
    static void HexToByteBuffer(const std::string& hex, ByteBuffer& out);
    // Two lowercase hex digits a byte, one space between bytes ("0a 1b ff").
    static std::string ByteBufferToHex(const ByteBuffer& buffer);

    // Base64-decodes the whole text; characters outside the alphabet (line feeds, '=')
    // are skipped, and an incomplete last group yields the whole bytes it holds. A null
    // text gives an empty buffer.
    static void Base64ToByteBuffer(const char* text, ByteBuffer& out);
    static void Base64ToByteBuffer(const std::string& text, ByteBuffer& out);
    // Standard base64 with '=' padding in lines of 72 characters: every full line ends
    // with a line feed, a shorter last line does not (54 bytes give 72 characters and a
    // line feed, 20 bytes 28 characters). An empty buffer gives "".
    static void ByteBufferToBase64(const ByteBuffer& in, std::string& out);

    // The magnitude as bytes, least significant first, without high-order zero bytes
    // (empty for zero); the sign is ignored.
    static ByteBuffer BigIntegerToByteBuffer(const BigInteger& x);
    static void BigIntegerToBase64(const BigInteger& x, std::string& out);
    // The decoded bytes as a positive number, the first byte least significant.
    static BigInteger Base64ToBigInteger(const char* text);
    static BigInteger Base64ToBigInteger(const std::string& text);

    // Hex as HexToByteBuffer reads it, first byte most significant ("01:00:FF" is
    // 0x0100FF); empty or invalid text gives zero.
    static BigInteger HexToSerialNumber(const std::string& hex);
    // The magnitude big-endian as lowercase hex pairs with single spaces and no leading
    // zero bytes ("01 00 ff"); the sign is ignored; zero gives "".
    static std::string SerialNumToHex(const BigInteger& serial);

protected:
    Certificate() = default;
    Certificate(const Certificate&) = default;

private:
    static char StatusChar(CryptoStatus status) {
        return status == Valid ? '1' : status == Invalid ? '0' : 'X';
    }
};

}  // namespace Crypto

#pragma once

// The qualifying properties of the eSlog profile of XAdES v1.1.1 that a new signature
// carries. Main thread only.

#include <ctime>
#include <string>
#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

// Appends as the last child of `signature` (a ds:Signature element of `document`) a
// ds:Object holding
//   xds:QualifyingProperties Target="#SignatureId" (this text, whatever Id the signature
//   carries)
//     xds:SignedProperties Id="SignedPropertiesId"
//       xds:SignedSignatureProperties
//         xds:SigningTime: now, XmlSchemaDateTimeUtc
//         xds:SigningCertificate/xds:Cert
//           xds:CertDigest: xds:DigestMethod Algorithm=SHA-1 URI, xds:DigestValue =
//             `certDigest` (base64 of the certificate's SHA-1)
//           xds:IssuerSerial: ds:X509IssuerName = `issuerName`, ds:X509SerialNumber =
//             `serialNumber` (decimal)
//         xds:SignaturePolicyIdentifier/xds:SignaturePolicyImplied
// XML-DSig elements take the signature element's own prefix (none when it has none), so
// they stay in the namespace the signature declares. The signature element gets the
// declaration xmlns:xds of the XAdES namespace when it does not carry it yet, so that the
// signed properties digest the same before and after serialisation. No unsigned
// properties. Texts are UTF-8. Returns 1; 0 when `document` or `signature` is null
// (nothing appended). Raises the DOM's exceptions and the XML library's
// TranscodingException for texts that are not UTF-8.
int createXADESEslogDSObject(xercesc::DOMDocument* document, xercesc::DOMElement* signature,
                             const std::string& certDigest, const std::string& issuerName,
                             const std::string& serialNumber);

// `time` as an XML Schema dateTime in UTC: "YYYY-MM-DDThh:mm:ssZ". Empty when the C
// library cannot break the time down.
std::string XmlSchemaDateTimeUtc(std::time_t time);

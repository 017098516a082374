// A signature whose signer's chain meets the trust flags of an NSS database (made by
// nss_trust.sh from env NSS_CERTIFICATES): verifying it reports the chain status env
// NSS_STATUS (time, chain, signature, revocation). Signing waives the chain check.
var ENVELOPED = 0x2, IGNORE_CHAIN = 0x40, CERT = 0x1000;
var signed = signOrThrow({cFileNames: "XML:<invoice><item>1</item></invoice>", xmlNodePaths: "X;",
                          outputType: ENVELOPED | IGNORE_CHAIN | CERT});
var result = verifyXml(signed, {});
expectEqual(result.error, 1, "verify code (" + result.errorMessage + ")");
expectEqual(result.infoCount, 1, "one certificate entry");
if (result.infoCount === 1) expectEqual(result.getCertInfo(0).status, env("NSS_STATUS"), "status");
reportFailures();

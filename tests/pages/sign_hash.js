// Signing by hash as a page does it: the requests a server prepared (requests.json in the
// folder args[0], see tests/interop/hash_request_server.py) go to plugin.sign one by one.
// Every case must give its code and message; each signature it makes must carry the
// server's digests, SHA-1 throughout, and is written to args[0]/out for xmlsec1 with a line
// "file<TAB>xmlsec1 options" in args[0]/out/verify.txt. With args[1] "untrusted" the key
// store has no trusted-requesters file and every request must be refused with -66. A case
// with "subject" preselects that signer instead of the chooser's answer. A case with
// "locked" runs only with args[1] "locked-" and that value (the signer's key then needs a
// password, answered as the value says), and no other case does.
var dir = args[0];
var untrusted = args[1] === "untrusted";
var locked = /^locked-/.test(args[1] || "") ? args[1].substring(7) : "";
var requests = JSON.parse(readFile(dir + "/requests.json"));
var messages = {
    "-62": /signature of the signing request is not valid/,
    "-63": /incomplete or malformed/,
    "-66": /sender that is not trusted/,
    "-67": /unexpected certification authority/,
    "-68": /expired or is not trusted/,
    "-72": /password or PIN of the private key was not given/,
    "-73": /password or PIN of the private key was wrong/,
    "-90": /could not be computed with the chosen key/,
    "1": /^$/
};

function count(text, pattern) {
    var found = text.match(pattern);
    return found ? found.length : 0;
}

// What a signature by hash must hold: the listed references with the given digests and
// Types, DigestMethod SHA-1 on each, exclusive canonicalisation and rsa-sha1 or hmac-sha1.
function checkSignature(c, xml) {
    var hmac = !!c.hmac;
    var noPrefix = (c.prop.outputType & 0x10000) !== 0;
    var p = noPrefix ? "" : "ds:";
    expectEqual(new RegExp("^(<\\?xml[^>]*\\?>\\s*)?<" + p + "Signature[ >]").test(xml), true,
                c.name + ": Signature is the document element");
    expectEqual(count(xml, new RegExp("<" + p + "Reference ", "g")), c.references,
                c.name + ": references");
    expectEqual(count(xml, /DigestMethod Algorithm="http:\/\/www.w3.org\/2000\/09\/xmldsig#sha1"/g),
                c.references, c.name + ": SHA-1 digests");
    expectEqual(xml.indexOf('Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"') > 0, true,
                c.name + ": exclusive canonicalisation");
    expectEqual(xml.indexOf('SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#' +
                            (hmac ? "hmac-sha1" : "rsa-sha1") + '"') > 0, true,
                c.name + ": signature method");
    c.prop.cURIId.split(";").forEach(function (item) {
        if (!item) return;
        var parts = item.split(",");
        var digest = parts[parts.length - 1];
        expectEqual(xml.indexOf(p + "DigestValue>" + digest + "</") > 0, true,
                    c.name + ": digest of " + parts[0]);
        if (parts.length === 3)
            expectEqual(xml.indexOf('Type="' + parts[1].substring(2) + '"') > 0, true,
                        c.name + ": Type of " + parts[0]);
    });
    expectEqual(/SignatureValue[^>]*>[A-Za-z0-9+\/=\s]{20,}</.test(xml), true,
                c.name + ": signature value");
}

var verify = "";
requests.cases.forEach(function (c) {
    if ((c.locked || "") !== locked && !untrusted) return;
    var prop = plugin.createPropObject();
    for (var key in c.prop) prop[key] = c.prop[key];
    if (c.subject) {
        var wanted = plugin.createCertInfoObject();
        wanted.subject = c.subject;
        prop.setCertInfo(0, wanted);
    }
    var result = plugin.sign(prop);
    var code = untrusted ? -66 : c.code;
    expectEqual(result.error, code, c.name + " code (" + result.errorMessage + ")");
    expectEqual(messages[String(code)].test(result.errorMessage), true,
                c.name + " message: " + result.errorMessage);
    if (code !== 1) {
        expectEqual(result.xml, "", c.name + " returns no XML");
        return;
    }
    checkSignature(c, result.xml);
    if (c.output) {
        writeFile(dir + "/out/" + c.output, result.xml);
        verify += c.output + "\t" + (c.hmac ? "--hmackey " + dir + "/hmac.key" : "") + "\n";
    }
});
if (!untrusted && !locked) {
    writeFile(dir + "/hmac.key", "hash-secret");
    writeFile(dir + "/out/verify.txt", verify);
}
reportFailures();

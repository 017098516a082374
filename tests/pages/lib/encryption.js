// Helpers of the encrypting and decrypting pages.
var ENC_WHOLE_FILE = 0x2, ENC_SHOW_STATUS = 0x10, ENC_CONTENT = 0x80, ENC_OWN_CERTS = 0x100;
var ENC_AES_GCM = 0x1000000;
var XENC_NS = "http://www.w3.org/2001/04/xmlenc#";

// plugin.encrypt or plugin.decrypt with the parameters `params` and the certificates whose
// subjects `preselect` lists (none: the chooser decides).
function runEncryption(operation, params, preselect) {
    var prop = plugin.createPropObject();
    for (var k in params) prop[k] = params[k];
    (preselect || []).forEach(function (subject, i) {
        var wanted = plugin.createCertInfoObject();
        wanted.subject = subject;
        prop.setCertInfo(i, wanted);
    });
    return plugin[operation](prop);
}

// Writes `bytes` (a Uint8Array) to `path` exactly; returns their Base64 text.
function writeBytes(path, bytes) {
    var base64 = Duktape.enc("base64", bytes);
    if (plugin.saveToFile(path, base64, "base64") !== true) throw new Error("cannot write " + path);
    return base64;
}

// The values of attribute `name` of every element `local` (any prefix) of `xml`, in order.
function attributesOf(xml, local, name) {
    var re = new RegExp("<(?:\\w+:)?" + local + "\\b[^>]*?\\b" + name + '="([^"]*)"', "g");
    var out = [], m;
    while ((m = re.exec(xml)) !== null) out.push(m[1]);
    return out;
}

function countOf(xml, local) {
    return (xml.match(new RegExp("<(?:\\w+:)?" + local + "\\b", "g")) || []).length;
}

function subjectsOf(result) {
    var out = [];
    for (var i = 0; i < result.infoCount; i++) out.push(result.getCertInfo(i).subject);
    return out.join(",");
}

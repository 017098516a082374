// Runs plugin.verify over every vector VERDICTS.tsv lists (args[0]: the vectors folder) and
// compares its answer with xmlsec1's. A difference must be one args[1] lists (vector,
// xmlsec1's verdict, our code, reason), with the code it lists; a listed difference that
// has gone is a failure too, so the list stays true.
var vectors = args[0];
function rows(text) {
    return text.split("\n").filter(function (l) { return l !== "" && l.charAt(0) !== "#"; })
        .map(function (l) { return l.split("\t"); });
}
var expected = {};
rows(readFile(args[1])).forEach(function (c) { expected[c[0] + " " + c[1]] = Number(c[2]); });

// Valid: code 1 and every entry's signature position "1" (time, chain and revocation are
// reported in the entries and do not decide the signature).
function verdict(result) {
    if (result.error !== 1) return "error";
    for (var i = 0; i < result.infoCount; i++)
        if (result.getCertInfo(i).status.charAt(2) !== "1") return "error";
    return "valid";
}

var agreed = 0, total = 0, seen = {};
rows(readFile(vectors + "/VERDICTS.tsv")).slice(1).forEach(function (c) {
    var name = c[0], theirs = c[1];
    if (theirs !== "valid" && theirs !== "error") return;
    var prop = plugin.createPropObject();
    prop.cFileNames = vectors + "/" + name;
    var params = JSON.parse(c[3]);
    for (var k in params) prop[k] = k === "references" ? vectors + "/" + params[k] : params[k];
    var result = plugin.verify(prop);
    var ours = verdict(result), key = name + " " + theirs;
    seen[key] = true;
    ++total;
    if (ours === theirs) {
        ++agreed;
        expectEqual(expected[key], undefined, key + ": agrees now, remove it from the list");
    } else {
        expectEqual(result.error, expected[key], key + ": listed difference and its code (" +
                    result.errorMessage + ")");
    }
    print((ours === theirs ? "agree    " : "DISAGREE ") + name + " xmlsec1 " + theirs + ", verify " +
          result.error + " [" + (result.infoCount ? result.getCertInfo(0).status : "") + "] " +
          result.errorMessage);
});
for (var key in expected) expectEqual(seen[key], true, key + ": listed but not a vector");
print("agreement with xmlsec1: " + agreed + " of " + total);
expectEqual(total > 0, true, "vectors listed");
reportFailures();

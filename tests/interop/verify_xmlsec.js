// Verifies each document tests/interop/verify_xmlsec.sh lists in cases.txt (args[0] is its
// folder): file, verify parameters (JSON), code, patterns of the entry's status and of the
// error message.
var dir = args[0];
var lines = readFile(dir + "/cases.txt").split("\n").filter(function (l) { return l !== ""; });
lines.forEach(function (line) {
    var c = line.split("\t");
    var prop = plugin.createPropObject();
    prop.cFileNames = dir + "/" + c[0];
    var params = JSON.parse(c[1]);
    for (var k in params) prop[k] = params[k];
    var result = plugin.verify(prop);
    var status = result.infoCount > 0 ? result.getCertInfo(0).status : "";
    expectEqual(result.error, Number(c[2]), c[0] + " " + c[1] + ": code (" + result.errorMessage + ")");
    expectEqual(new RegExp(c[3]).test(status), true, c[0] + ": status " + status + " matches " + c[3]);
    expectEqual(new RegExp(c[4]).test(result.errorMessage), true,
                c[0] + ": message '" + result.errorMessage + "' matches " + c[4]);
    print((result.error === Number(c[2]) ? "as expected: " : "NOT as expected: ") + c[0] + " " +
          c[1] + " -> " + result.error + " " + status);
});
expectEqual(lines.length > 0, true, "cases listed");
reportFailures();

// The host's own globals. args[0] is a fresh folder.

expectEqual(typeof args[0], "string", "args[0]");
expectEqual(args.length, 1, "args.length");
expectEqual(env("QUORVEX_HOST_SURELY_UNSET_VARIABLE"), undefined, "unset variable");
expectEqual(env("PATH") === undefined, false, "PATH is set");

var text = "\u017Diga \uD83D\uDE00\n";
writeFile(args[0] + "/g.txt", text);
expectEqual(readFile(args[0] + "/g.txt"), text, "writeFile and readFile round trip");
var missing = false;
try {
    readFile(args[0] + "/missing.txt");
} catch (e) {
    missing = /cannot read/.test(e.message);
}
expectEqual(missing, true, "readFile of a missing file throws");
print("print", 1, true, null);

reportFailures();

// saveToFile(path, content) as a page calls it. args[0] is a fresh folder.
var dir = args[0];
function exists(path) {
    try {
        readFile(path);
        return true;
    } catch (e) {
        return false;
    }
}
function path(name) { return dir + "/" + name; }

// Writes: file, content, what saveToFile returns, what the file then holds.
[["plain.txt", "hello", true, "hello"],
 ["utf8.txt", "\u017Diga \u010Cuk \u2014 \uD83D\uDE00", true, "\u017Diga \u010Cuk \u2014 \uD83D\uDE00"],
 ["empty.txt", "", true, ""],
 ["number.txt", 5, true, ""],
 ["null.txt", null, true, ""],
 ["object.txt", { text: "ignored" }, true, ""],
 ["plugin.txt", plugin, true, ""],
].forEach(function (w) {
    expectEqual(plugin.saveToFile(path(w[0]), w[1]), w[2], "saveToFile " + w[0]);
    expectEqual(exists(path(w[0])) && readFile(path(w[0])), w[3], "content of " + w[0]);
});

writeFile(path("long.txt"), "a much longer text than the next one");
expectEqual(plugin.saveToFile(path("long.txt"), "short"), true, "overwrite");
expectEqual(readFile(path("long.txt")), "short", "overwritten file is truncated");

expectEqual(plugin.SAVETOFILE(path("caps.txt"), "x"), true, "SAVETOFILE");
expectEqual(plugin.SaveToFile(path("mixed.txt"), "y"), true, "SaveToFile");
expectEqual(readFile(path("caps.txt")) + readFile(path("mixed.txt")), "xy", "case-insensitive");

// Rejected: not two arguments, or no string among them. Nothing is written.
[[], [path("r.txt")], [path("r.txt"), "a", "b"], [5, 6], [null, undefined], [{}, plugin]].forEach(
    function (a, i) {
        expectThrows(function () { plugin.saveToFile.apply(null, a); }, "rejected case " + i);
    });
expectEqual(exists(path("r.txt")), false, "a rejected call writes nothing");

// No value: an empty or non-string path, a path that cannot be opened, a path with a NUL.
[["", "text"],
 [5, "text"],
 [path("missing/folder/f.txt"), "text"],
 [dir, "text"],
 [path("nul.txt") + "\u0000" + "tail", "text"],
].forEach(function (a, i) {
    expectEqual(plugin.saveToFile(a[0], a[1]), undefined, "no value, case " + i);
});
expectEqual(exists(path("nul.txt")), false, "the path before the NUL is not written");

// A write that the system refuses when the file is closed is reported, not hidden.
expectEqual(plugin.saveToFile("/dev/full", "x"), false, "saveToFile to a full device");

reportFailures();

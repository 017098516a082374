// Several plug-in elements on one page: each has its own object, all work, and objects of
// dropped instances go away without disturbing the others. args[0] is a fresh folder.
var dir = args[0];

var second = newInstance();
var third = newInstance();
expectEqual(second === plugin, false, "a new instance has its own object");
expectEqual(second.version, "1.2.27.0", "second.version");
expectEqual(third.VERSIONNUMBER, "1.2.27.0", "third.VERSIONNUMBER");

expectEqual(second.saveToFile(dir + "/second.txt", "from the second"), true, "second.saveToFile");
expectEqual(third.saveToFile(dir + "/third.txt", "from the third"), true, "third.saveToFile");
expectEqual(readFile(dir + "/second.txt") + "|" + readFile(dir + "/third.txt"),
            "from the second|from the third", "files of both instances");

// One instance's object handed to another is just an argument (not a string).
expectEqual(plugin.saveToFile(second, "text"), undefined, "an object as path");

var method = third.saveToFile;
second = null;
third = null;
Duktape.gc();
expectEqual(plugin.version, "1.2.27.0", "plugin.version after the others were dropped");
// A method read earlier keeps its object alive.
expectEqual(method(dir + "/kept.txt", "still here"), true, "method of a dropped object");
expectEqual(readFile(dir + "/kept.txt"), "still here", "written through the kept method");

reportFailures();

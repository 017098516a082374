// The version as a page reads it: in any case, read-only; names the object does not have
// (including methods that other work registers) read as undefined.

["version", "VERSION", "Version", "versionNumber", "VERSIONNUMBER", "versionnumber"].forEach(
    function (name) {
        expectEqual(plugin[name], "1.2.27.0", name);
        expectEqual(name in plugin, true, "'" + name + "' in plugin");
    });

expectThrows(function () { plugin.version = "9.9"; }, "assigning version");
expectThrows(function () { plugin.VersionNumber = 1; }, "assigning versionNumber");
expectEqual(plugin.version, "1.2.27.0", "version after the rejected assignments");

["nothing", "encryptFile", "timestampX", "toString", "0"].forEach(
    function (name) {
        expectEqual(plugin[name], undefined, name);
        expectEqual(name in plugin, false, "'" + name + "' in plugin");
    });
expectEqual(plugin[0], undefined, "plugin[0]");
expectThrows(function () { plugin.nothing = 1; }, "assigning an unknown name");

expectEqual(typeof plugin.saveToFile, "function", "typeof saveToFile");
expectEqual(typeof plugin.SAVETOFILE, "function", "typeof SAVETOFILE");
expectThrows(function () { plugin.version(); }, "calling a property");

reportFailures();

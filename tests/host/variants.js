// How script values reach a plug-in (run against the probe plug-in).
[[undefined, "void"], [null, "null"], [true, "bool:true"], [false, "bool:false"],
 [0, "int32:0"], [5, "int32:5"], [-7, "int32:-7"],
 [2147483647, "int32:2147483647"], [-2147483648, "int32:-2147483648"],
 [2147483648, "double:2.14748e+09"], [-2147483649, "double:-2.14748e+09"],
 [1.5, "double:1.5"], [-0, "double:-0"], [1e300, "double:1e+300"],
 ["", "string:"], ["A", "string:41"], ["\u017D", "string:C5BD"],
 ["\uD83D\uDE00", "string:F09F9880"], ["\uD800", "string:EFBFBD"], ["a\u0000b", "string:610062"],
 [{}, "object:host"], [[1, 2], "object:host"], [function () {}, "object:host"],
 [plugin, "object:probe"],
].forEach(function (c, i) {
    expectEqual(plugin.describe(c[0]), c[1], "case " + i + " (" + c[1] + ")");
});
expectEqual(plugin.describe(), "", "no arguments");
expectEqual(plugin.describe(1, "x", null), "int32:1 string:78 null", "three arguments");

// Values coming back: the plug-in's integer property.
expectEqual(plugin.count, 0, "count starts at 0");
plugin.count = 42;
expectEqual(plugin.count, 42, "count after assignment");
expectEqual(typeof plugin.count, "number", "typeof count");
expectThrows(function () { plugin.count = 2.5; }, /rejected setting 'count'/, "double into count");
expectThrows(function () { plugin.count = "7"; }, /rejected setting 'count'/, "string into count");
expectEqual(plugin.count, 42, "count after rejected assignments");

// Strings coming back are UTF-8 decoded.
var text = "\u017Diga \uD83D\uDE00";
var page = { text: text };
expectEqual(plugin.get(page, "text"), text, "a string through the plug-in and back");
expectEqual(plugin.get(page, "text").length, 7, "its length in UTF-16 units");

// Long strings go through in runs: characters that need converting before, across and after
// an 8-byte word, and a large text.
function repeat(text, count) { return new Array(count + 1).join(text); }
[["\uD83D\uDE00", "F09F9880", "\uD83D\uDE00"], ["\u017D", "C5BD", "\u017D"],
 ["\uD800", "EFBFBD", "\uFFFD"], ["\u0000", "00", "\u0000"]].forEach(function (c) {
    for (var n = 0; n < 20; ++n) {
        var sent = repeat("a", n) + c[0] + repeat("b", 19 - n) + c[0];
        var seen = "string:" + repeat("61", n) + c[1] + repeat("62", 19 - n) + c[1];
        var back = repeat("a", n) + c[2] + repeat("b", 19 - n) + c[2];
        expectEqual(plugin.describe(sent), seen, "the plug-in sees " + c[1] + " at " + n);
        expectEqual(plugin.get({ text: sent }, "text"), back, "back with " + c[1] + " at " + n);
    }
});
var large = repeat("0123456789abcdef", 65536) + "\uD83D\uDE00" + repeat("\u017D", 1000);
expectEqual(plugin.get({ text: large }, "text"), large, "a large text through and back");

reportFailures();

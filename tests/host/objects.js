// Objects across the boundary, rejected calls and exceptions (against the probe plug-in).
// A script object handed to the plug-in is a host object it can read, write and call.
var page = {
    name: "Ana",
    greet: function (who) { return "hello " + who + " from " + this.name; },
    fails: function () { throw new Error("inside the page"); }
};
expectEqual(plugin.get(page, "name"), "Ana", "get");
expectEqual(plugin.has(page, "name"), true, "has name");
expectEqual(plugin.has(page, "nothing"), false, "has nothing");
expectEqual(plugin.hasMethod(page, "greet"), true, "hasMethod greet");
expectEqual(plugin.hasMethod(page, "name"), false, "hasMethod name");
expectEqual(plugin.call(page, "greet", "Bor"), "hello Bor from Ana", "call");
expectEqual(plugin.set(page, "name", "Cene"), undefined, "set");
expectEqual(page.name, "Cene", "page.name after set");
expectEqual(plugin.callDefault(function (a, b) { return a * b; }, 6, 7), 42, "callDefault");
expectEqual(plugin.get({ inner: page }, "inner"), page, "a script object comes back as itself");
expectThrows(function () { plugin.call(page, "fails"); }, /rejected the call to 'call'/,
             "an exception in page script fails the plug-in's call");
expectThrows(function () { plugin.call(page, "nothing"); }, /rejected/, "calling a missing method");

// Plug-in objects returned to script are live proxies of their own.
var child = plugin.child();
child.count = 4;
expectEqual(child.count, 4, "child.count");
expectEqual(plugin.count, 0, "plugin.count is separate");
expectEqual(plugin.describe(child), "object:probe", "a proxy goes back as the plug-in's object");
expectEqual(plugin.get({ p: child }, "p").count, 4, "a plug-in object inside a script object");
expectEqual("count" in child && "describe" in child && !("nothing" in child), true, "in");

// Each proxy holds one reference, which goes when the proxy is collected.
expectEqual(plugin.references(child), 1, "one proxy, one reference");
var again = plugin.get({ p: child }, "p");
expectEqual(plugin.references(child), 2, "a second proxy of the same object");
again = null;
Duktape.gc();
expectEqual(plugin.references(child), 1, "the collected proxy released its reference");

// Rejections and exceptions become script errors; unknown names read as undefined.
expectThrows(function () { plugin.reject(); }, /rejected the call to 'reject'/, "reject()");
expectThrows(function () { plugin.fail("boom \u2713"); }, /^boom \u2713$/, "fail(message)");
expectEqual(plugin.nothing, undefined, "unknown name");
expectEqual(plugin.Describe, undefined, "names are the plug-in's business (the probe's are exact)");

reportFailures();

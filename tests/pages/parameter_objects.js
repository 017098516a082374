// Parameter objects as a page fills them: the factories, every property's conversions and
// rejects, names in any case, and infoCount's rules.

// ---- Factories: no argument, a new object each time -----------------------------------
["createPropObject", "createTSPropObject", "createCertInfoObject"].forEach(function (name) {
    expectEqual(typeof plugin[name](), "object", name);
    expectEqual(typeof plugin[name.toUpperCase()](), "object", name.toUpperCase());
    expectThrows(function () { plugin[name](1); }, name + " with an argument");
    expectThrows(function () { plugin[name](undefined); }, name + " with undefined");
});
var first = plugin.createPropObject();
var second = plugin.createPropObject();
first.cFileNames = "first.xml";
expectEqual(second.cFileNames, "", "objects of two calls are independent");

// ---- Text properties -------------------------------------------------------------------
var propTexts = ["cFileNames", "xmlNodePaths", "references", "cURIId", "cSigId",
                 "hmacPassword", "CAs", "IdAttributeName", "signatureType"];
var tsTexts = ["cFileToTimestamp", "cTSPFile", "cTSAServer", "cSigId"];

// Value written, what reads back.
var textCases = [
    ["doc.xml;XML:<a/>", "doc.xml;XML:<a/>"],
    ["\u017Diga \u010Cuk \u2014 \uD83D\uDE00", "\u017Diga \u010Cuk \u2014 \uD83D\uDE00"],
    ["", ""],
    [7, ""],
    [3.5, ""],
    [true, ""],
    [null, ""],
    [undefined, ""],
    [{ text: "x" }, ""],
    [plugin, ""],
];

function checkTexts(make, names, initial, label) {
    var o = make();
    names.forEach(function (name) {
        expectEqual(o[name], initial[name] || "", label + " new " + name);
        textCases.forEach(function (c, i) {
            o[name] = "before";
            o[name] = c[0];
            expectEqual(o[name], c[1], label + " " + name + " case " + i);
        });
        // Any spelling names the same member.
        o[name.toUpperCase()] = "upper";
        expectEqual(o[name.toLowerCase()], "upper", label + " " + name + " in other cases");
        expectEqual(name.toLowerCase() in o, true, label + " '" + name + "' in object");
    });
}
checkTexts(function () { return plugin.createPropObject(); }, propTexts,
           { IdAttributeName: "Id" }, "npProp");
checkTexts(function () { return plugin.createTSPropObject(); }, tsTexts, {}, "npTSProp");

// A timestamp parameter object has none of npProp's own texts, and the reverse.
var ts = plugin.createTSPropObject();
var prop = plugin.createPropObject();
["cFileNames", "IdAttributeName", "hmacPassword", "signatureType"].forEach(function (name) {
    expectEqual(ts[name], undefined, "npTSProp." + name);
});
["cFileToTimestamp", "cTSAServer", "xml", "error", "subject"].forEach(function (name) {
    expectEqual(prop[name], undefined, "npProp." + name);
});

// ---- Integer properties ----------------------------------------------------------------
// Value written, whether accepted, what reads back (a rejected value leaves 0).
var intCases = [
    [5, true, 5],
    [-12, true, -12],
    [3.9, true, 3],
    [-3.9, true, -3],
    [70000, true, 70000],
    [0x80000000 | 0, true, -2147483648],
    [2147483647, true, 2147483647],
    [1e10, false, 0],
    [NaN, false, 0],
    ["5", false, 0],
    [true, false, 0],
    [null, false, 0],
    [{}, false, 0],
];
[prop, ts].forEach(function (o, which) {
    ["outputType", "lang"].forEach(function (name) {
        expectEqual(o[name], 0, "new " + name + " of object " + which);
        intCases.forEach(function (c, i) {
            o[name] = 77;
            if (c[1]) {
                o[name] = c[0];
            } else {
                expectThrows(function () { o[name] = c[0]; }, name + " rejects case " + i);
            }
            expectEqual(o[name], c[2], name + " case " + i + " of object " + which);
        });
    });
    o.OUTPUTTYPE = 0x1000;
    expectEqual(o.outputtype, 0x1000, "outputType in other cases");
    o.Lang = 2;
    expectEqual(o.LANG, 2, "lang in other cases");
});

// ---- infoCount -------------------------------------------------------------------------
// Value written, whether accepted, what reads back when it was 0 before.
var countCases = [
    [1, true, 1],
    [0, true, 0],
    [1.7, true, 1],
    [2, true, 0],  // not below the capacity of two: ignored
    [-1, true, 0],
    [NaN, true, 0],
    [1e12, true, 0],
    ["1", false, 0],
    [null, false, 0],
    [{}, false, 0],
];
[prop, ts].forEach(function (o, which) {
    countCases.forEach(function (c, i) {
        o.infoCount = 0;
        if (c[1]) {
            o.infoCount = c[0];
        } else {
            expectThrows(function () { o.infoCount = c[0]; }, "infoCount rejects case " + i);
        }
        expectEqual(o.INFOCOUNT, c[2], "infoCount case " + i + " of object " + which);
    });
});

// ---- Methods and names -----------------------------------------------------------------
[prop, ts].forEach(function (o, which) {
    ["setCertInfo", "getCertInfo", "SETCERTINFO", "getcertinfo"].forEach(function (name) {
        expectEqual(typeof o[name], "function", name + " of object " + which);
    });
    ["sign", "getTSInfo", "loadCert", "nothing"].forEach(function (name) {
        expectEqual(o[name], undefined, name + " of object " + which);
        expectEqual(name in o, false, "'" + name + "' in object " + which);
    });
    expectThrows(function () { o.nothing = 1; }, "assigning an unknown name");
});

// The parameter object of a page is not one of the plug-in's objects.
var lookalike = { cFileNames: "a.xml", outputType: 4 };
expectThrows(function () { plugin.createPropObject().setCertInfo(0, lookalike); },
             "setCertInfo with a plain object");

reportFailures();

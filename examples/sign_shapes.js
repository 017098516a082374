// The other signature shapes, each written next to OUT_PREFIX:
//   ./run examples/sign_shapes.js INPUT.xml OUT_PREFIX
// enveloping (the document inside the signature, its element referenced by the node path
// "X;"), detached over the file's URL, and detached over the first child element of the
// document (node path "0;X;"; that element gets the Id "data1").
var input = args[0] || "examples/invoice.xml";
var prefix = args[1] || "signed";
var CERT = 0x1000, DETACHED = 0x1, ENVELOPING = 0x4, SHA256 = 0x80000;
var shapes = [
    ["enveloping", {cFileNames: input, xmlNodePaths: "X;", outputType: ENVELOPING | CERT | SHA256}],
    ["detached-url", {cFileNames: input, outputType: DETACHED | CERT | SHA256}],
    ["detached-element", {cFileNames: input, xmlNodePaths: "0;X;", outputType: DETACHED | CERT | SHA256}],
];
shapes.forEach(function (shape) {
    var prop = plugin.createPropObject();
    for (var key in shape[1]) prop[key] = shape[1][key];
    var result = plugin.sign(prop);
    var file = prefix + "-" + shape[0] + ".xml";
    if (result.error === 1) plugin.saveToFile(file, result.xml);
    print(shape[0] + ": result code " + result.error +
          (result.error === 1 ? ", written to " + file : " (" + result.errorMessage + ")"));
});

// Checks shared by the page scripts: failures are collected, then reported at once.
var failures = [];
function expectEqual(actual, expected, what) {
    if (actual !== expected) failures.push(what + ": got " + actual + ", expected " + expected);
}
// expectThrows(action, what) or expectThrows(action, /message pattern/, what): the action
// must throw an Error (whose message matches the pattern, when one is given).
function expectThrows(action, pattern, what) {
    if (what === undefined) {
        what = pattern;
        pattern = null;
    }
    try {
        action();
    } catch (e) {
        if (pattern && (!(e instanceof Error) || !pattern.test(String(e.message))))
            failures.push(what + ": threw " + e);
        return;
    }
    failures.push(what + ": no exception");
}
function reportFailures() {
    if (failures.length) throw new Error(failures.join("\n"));
}

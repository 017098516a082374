// An exception nobody catches ends the page with status 1 and its message on stderr.
plugin.describe("before");
throw new Error("the page gave up");

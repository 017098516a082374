// exit(code) sets the page's exit status. It unwinds the script like an exception, so a
// try/catch around it can intercept the unwinding, but not the status: an error thrown
// afterwards leaves the status at 7 and prints nothing.
try {
    exit(7);
} catch (e) {
}
throw new Error("after exit");

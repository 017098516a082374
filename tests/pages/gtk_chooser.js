// The chooser in a real window, driven by the actions of its test as a person would
// (tests/gtk/xvfb_session.py): selectDefaultCert in mode GTK_MODE and language GTK_LANGUAGE
// returns the certificates of the rows the person chose (GTK_SUBJECTS, separated by ","; in
// row order), and the dialog log says the rows GTK_ROWS were selected.
var mode = Number(env("GTK_MODE") || "1");
var language = Number(env("GTK_LANGUAGE") || "0");
var subjects = env("GTK_SUBJECTS") ? env("GTK_SUBJECTS").split(",") : [];
var rows = "[" + (env("GTK_ROWS") || "") + "]";

var info = plugin.selectDefaultCert(mode, language, "");

var lines = readFile(args[0] + "/dialogs.log").split("\n").filter(function (l) { return l; });
expectEqual(lines.length, 1, "dialogs shown");
var shown = JSON.parse(lines[lines.length - 1]);
expectEqual(shown.dialog, "ChooseCertDlg", "dialog");
expectEqual(shown.language, language, "language");
expectEqual(JSON.stringify(shown.selected), rows, "rows selected");
expectEqual(info.infoCount, subjects.length, "certificates returned");
subjects.forEach(function (subject, i) {
    info.loadCert(i);
    expectEqual(info.subject, subject, "certificate " + i);
});
reportFailures();

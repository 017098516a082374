// Signs, verifies, encrypts and decrypts the chosen XML document with your own certificates:
// the certificate chooser and the status windows are the real dialogs of quorvex-native.
'use strict';
const ENVELOPED = 0x2, SHOW_STATUS = 0x10, CHOOSE_OWN_CERTS = 0x100, CERT = 0x1000, SHA256 = 0x80000;
const plugin = document.getElementById('plugin');
const output = document.getElementById('output');
const status = document.getElementById('status');
let document_ = '';
let name = 'document.xml';

document.getElementById('missing').hidden = !!window.quorvex;

document.getElementById('file').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    if (!file) return;
    name = file.name;
    document_ = await file.text();
    output.value = document_;
    status.textContent = 'Loaded ' + name + ' (' + file.size + ' bytes).';
});

// Runs one operation on the document shown and shows its result.
async function run(operation, outputType, nodePaths, suffix) {
    if (!output.value) {
        status.textContent = 'Choose an XML document first.';
        return;
    }
    const prop = plugin.createPropObject();
    prop.cFileNames = 'XML:' + output.value;
    prop.xmlNodePaths = nodePaths;
    prop.outputType = outputType;
    status.textContent = operation + '…';
    const result = await plugin[operation](prop);   // the one change from NPAPI: await
    const who = result.infoCount > 0 ? ' Certificate: ' + result.getCertInfo(0).subject + '.' : '';
    status.textContent = operation + ': ' + (result.error === 1 ? 'done.' : 'error ' + result.error + ': ' + result.errorMessage) + who;
    if (result.error === 1 && result.xml) {
        output.value = result.xml;
        name = name.replace(/(-signed|-encrypted|-decrypted)*(\.xml)?$/, suffix + '.xml');
    }
}

document.getElementById('sign').onclick = () => run('sign', ENVELOPED | CERT | SHA256 | SHOW_STATUS, 'X;', '-signed');
document.getElementById('verify').onclick = () => run('verify', SHOW_STATUS, '', '');
document.getElementById('encrypt').onclick = () => run('encrypt', CHOOSE_OWN_CERTS | CERT, 'X;', '-encrypted');
document.getElementById('decrypt').onclick = () => run('decrypt', SHOW_STATUS, '', '-decrypted');
document.getElementById('save').onclick = async () => {
    // The browser asks where to save; the name is only a suggestion.
    const saved = await plugin.saveToFile(name, output.value);
    status.textContent = saved ? 'Saved.' : 'Not saved.';
};

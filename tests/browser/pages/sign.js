// The page side of the browser test: the plug-in object of an embedded element and of the
// documented global, the property rules of the page-side objects, and a signature over the
// invoice that the plug-in verifies again. The outcome goes to window.quorvexReport.
'use strict';
const ENVELOPED = 0x2, CERT = 0x1000, SHA256 = 0x80000;
const report = { checks: [], failures: [] };

function check(condition, what) {
    report.checks.push(what);
    if (!condition) report.failures.push(what);
}

function throws(action, what) {
    try {
        action();
    } catch (e) {
        check(true, what);
        return;
    }
    check(false, what);
}

async function run() {
    const params = new URLSearchParams(location.search);
    const plugin = document.getElementById('plugin');
    check(typeof plugin.sign === 'function', 'the embedded element has sign');
    check(plugin.version === '1.2.27.0' && plugin.VERSIONNUMBER === '1.2.27.0', 'version in any case');
    check(typeof window.quorvex.createPlugin().Sign === 'function', 'the global makes plug-in objects');
    check(typeof document.getElementById('object').verify === 'function', 'an object element');
    check(!('quorvexBase64' in window), 'the extension leaves no helper among the page\'s globals');
    const added = document.createElement('embed');
    document.body.append(added);
    added.type = 'application/quorvex11';
    await new Promise((resolve) => setTimeout(resolve, 0));
    check(typeof added.createPropObject === 'function', 'an element the page adds and types later');

    const prop = plugin.createPropObject();
    check(prop.IdAttributeName === 'Id' && prop.cfilenames === '', 'new parameter object');
    prop.cFileNames = 7;
    check(prop.cFileNames === '', 'a number written to a text reads ""');
    prop.LANG = 70000.9;
    check(prop.lang === 70000, 'a double is truncated');
    throws(() => { prop.outputType = 'x'; }, 'a text written to outputType is refused');
    check(prop.outputType === 0, 'the refused write leaves 0');
    prop.infoCount = 2;
    check(prop.infoCount === 0, 'infoCount 2 is ignored');
    throws(() => plugin.sign({ cFileNames: 'x' }), 'sign refuses a plain object');
    throws(() => plugin.sign(prop, prop), 'sign refuses two arguments');
    throws(() => plugin.timestamp(prop), 'timestamp refuses a parameter object');
    throws(() => plugin.createPropObject(1), 'createPropObject refuses an argument');
    const info = plugin.createCertInfoObject();
    prop.setCertInfo(1, info);
    check(prop.infoCount === 2 && prop.getCertInfo(0).subject === '', 'setCertInfo(1) on an empty table');
    check(prop.getCertInfo(0).certHash.split(' ').length === 20, 'certHash as 20 hex pairs');

    const signing = plugin.createPropObject();
    signing.cFileNames = params.get('input');
    signing.xmlNodePaths = 'X;';
    signing.outputType = ENVELOPED | CERT | SHA256;
    const pending = plugin.sign(signing);
    check(pending instanceof Promise, 'sign returns a Promise');
    const signed = await pending;
    report.signError = signed.error;
    report.signMessage = signed.errorMessage;
    report.xml = signed.xml;
    if (signed.error !== 1) return;
    check(signed.infoCount >= 1 && signed.getCertInfo(0).subject === 'Quorvex Signer', 'the signer');
    check(signed.getCertInfo(5) === null && signed.getTSInfo(0).digest === 'AAAAAAAAAAAAAAAAAAAAAAAAAAA=',
          'result entries');
    throws(() => { signed.infoCount = 3; }, 'infoCount of a result is read-only');
    check(Array.isArray(JSON.parse(signed.referenceURIs)), 'referenceURIs is a JSON list');
    check(atob(signed.XMLBASE64) === unescape(encodeURIComponent(signed.xml)), 'xmlBase64 of a text');
    check(atob(signed.getCertInfo(0).certHashB64).length === 20, 'certHashB64 of the 20-byte hash');
    throws(() => plugin.saveToFile('a.xml'), 'saveToFile refuses one argument');
    throws(() => plugin.saveToFile('a.xml', 'x', 'hex'), 'saveToFile knows only base64');
    check(await plugin.saveToFile('', 'x') === undefined, 'saveToFile with an empty path saves nothing');
    check(await plugin.saveToFile('a.xml', '%%', 'base64') === false, 'saveToFile refuses text that is no Base64');
    if (params.get('save')) report.saved = await plugin.saveToFile('/etc/passwd/' + params.get('save'), signed.xml);

    // The signer chosen in advance through the certificate table, and through selectDefaultCert.
    const chosen = plugin.createPropObject();
    chosen.cFileNames = signing.cFileNames;
    chosen.xmlNodePaths = 'X;';
    chosen.outputType = signing.outputType;
    chosen.setCertInfo(0, signed.getCertInfo(0));
    const again = await plugin.sign(chosen);
    check(again.error === 1 && again.getCertInfo(0).certHash === signed.getCertInfo(0).certHash,
          'sign with a certificate set in advance: ' + again.errorMessage);
    const selected = await plugin.selectDefaultCert(1, 0, '');
    check(selected.infoCount === 1 && selected.subject === 'Quorvex Signer', 'selectDefaultCert');

    const checking = plugin.createPropObject();
    checking.cFileNames = 'XML:' + signed.xml;
    const verified = await plugin.verify(checking);
    report.verifyError = verified.error;
    check(verified.error === 1, 'the plug-in verifies the signature: ' + verified.errorMessage);

    // A result far above the 1 MB a native host may send at once.
    if (!params.get('big')) return;
    signing.cFileNames = params.get('big');
    const big = await window.quorvex.createPlugin().sign(signing);
    check(big.error === 1 && big.xml.length > 3000000, 'a 3 MB document signed: ' + big.error);
}

run().catch((e) => report.failures.push('exception: ' + e)).finally(() => {
    window.quorvexReport = report;
    document.getElementById('log').textContent = JSON.stringify(report, null, 1);
});

// The extension and quorvex-native in a real browser: Debian's chromium or firefox-esr,
// headless, with a temporary HOME that holds the native messaging manifest. A page served
// here signs the invoice through the embedded plug-in object (the user allows the site at
// the prompt) and verifies it; xmlsec1 checks the signature. A second origin whose prompt is
// refused gets -70; a 3 MB result comes through; the options page forgets an answer (Chromium).
//
// usage: node browser_test.mjs chromium|firefox NATIVE PKI_DIR SOURCE_DIR WORK_DIR
// Exit status 77 (skipped) only when the browser cannot start at all.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [browserName, native, pki, source, work] = process.argv.slice(2);
const SKIPPED = 77;
const HOST_NAME = 'quorvex.native';
const failures = [];

function check(condition, what) {
    console.log((condition ? 'ok: ' : 'FAILED: ') + what);
    if (!condition) failures.push(what);
}

fs.rmSync(work, { recursive: true, force: true });
const home = path.join(work, 'home');
const keystore = path.join(work, 'keystore');
for (const [folder, name] of [['personal', 'signer.pem'], ['other', 'intermediate.crt'], ['root', 'root.crt']]) {
    fs.mkdirSync(path.join(keystore, folder), { recursive: true });
    fs.copyFileSync(path.join(pki, name), path.join(keystore, folder, name));
}

// The host as the browser starts it, with the test's key store and the headless chooser.
const launcher = path.join(work, 'quorvex-native.sh');
fs.writeFileSync(launcher, `#!/bin/sh
export QUORVEX_KEYSTORE='${keystore}' QUORVEX_SYSTEM_ROOTS=0 QUORVEX_CHOOSER='subject:Quorvex Signer'
export QUORVEX_DIALOG_LOG='${path.join(work, 'dialogs.log')}'
unset DISPLAY QUORVEX_ALLOW_ORIGINS
echo "started for $1" >> '${path.join(work, 'native.log')}'
exec '${native}' "$@"
`, { mode: 0o755 });

const manifest = JSON.parse(fs.readFileSync(path.join(source, 'extension', 'manifest.json'), 'utf8'));
const hostManifest = {
    name: HOST_NAME,
    description: 'Quorvex XML plug-in host',
    path: launcher,
    type: 'stdio',
};
const chromiumProfile = path.join(home, '.config', 'chromium');
if (browserName === 'chromium') {
    fs.mkdirSync(path.join(chromiumProfile, 'NativeMessagingHosts'), { recursive: true });
    fs.writeFileSync(path.join(chromiumProfile, 'NativeMessagingHosts', HOST_NAME + '.json'),
        JSON.stringify({ ...hostManifest, allowed_origins: [`chrome-extension://${extensionId(manifest.key)}/`] }));
} else {
    fs.mkdirSync(path.join(home, '.mozilla', 'native-messaging-hosts'), { recursive: true });
    fs.writeFileSync(path.join(home, '.mozilla', 'native-messaging-hosts', HOST_NAME + '.json'),
        JSON.stringify({ ...hostManifest, allowed_extensions: [manifest.browser_specific_settings.gecko.id] }));
}

// Chromium's id of an extension with a fixed key: its SHA-256 in the letters a to p.
function extensionId(key) {
    const digest = execFileSync('sha256sum', { input: Buffer.from(key, 'base64') }).toString().slice(0, 32);
    return [...digest].map((c) => String.fromCharCode(97 + parseInt(c, 16))).join('');
}

// The test page, on two origins of one server: 127.0.0.1 (allowed at the prompt) and
// localhost (refused).
// Page scripts of tests/pages (and their lib/) run against the page-side objects too.
const folders = {
    pages: path.join(source, 'tests', 'pages'),
    lib: path.join(source, 'tests', 'pages', 'lib'),
};
const server = http.createServer((request, response) => {
    const address = new URL(request.url, 'http://x').pathname.split('/');
    const name = address.pop();
    const file = path.join(folders[address.pop()] || path.join(source, 'tests', 'browser', 'pages'), name);
    if (!fs.existsSync(file)) {
        response.writeHead(404).end();
        return;
    }
    response.writeHead(200, { 'content-type': name.endsWith('.js') ? 'text/javascript' : 'text/html' });
    response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const port = server.address().port;
const input = path.join(source, 'examples', 'invoice.xml');
const big = path.join(work, 'big.xml');
fs.writeFileSync(big, '<doc>' + `<item>${'x'.repeat(1000)}</item>`.repeat(3000) + '</doc>');

const executable = browserName === 'chromium' ? '/usr/bin/chromium' : '/usr/bin/firefox-esr';
process.env.HOME = home;
let browser;
try {
    browser = await puppeteer.launch(browserName === 'chromium' ? {
        executablePath: executable,
        browser: 'chrome',
        headless: true,
        pipe: true,
        enableExtensions: true,
        userDataDir: chromiumProfile,
        args: ['--no-sandbox', '--no-first-run'],
        env: { ...process.env, HOME: home },
    } : {
        executablePath: executable,
        browser: 'firefox',
        headless: true,
        env: { ...process.env, HOME: home },
    });
} catch (e) {
    console.log(`SKIPPED: ${browserName} cannot start on this machine: ${e.message}`);
    server.close();
    process.exit(SKIPPED);
}

async function openPage(origin, answer, query = '') {
    const page = await browser.newPage();
    const prompts = [];
    page.on('dialog', async (dialog) => {
        prompts.push(dialog.message());
        await (answer ? dialog.accept() : dialog.dismiss());
    });
    await page.goto(`${origin}/sign.html?input=${encodeURIComponent(input)}&big=${encodeURIComponent(big)}${query}`);
    await page.waitForFunction(() => window.quorvexReport !== undefined, { timeout: 60000 });
    const report = await page.evaluate(() => window.quorvexReport);
    await page.close();
    return { report, prompts };
}

try {
    const id = await browser.installExtension(path.join(source, 'extension'));
    console.log(`extension installed: ${id}`);

    const allowedOrigin = `http://127.0.0.1:${port}`;
    const { report, prompts } = await openPage(allowedOrigin, true);
    for (const failure of report.failures) check(false, 'page: ' + failure);
    check(report.checks.length > 15, `page ran ${report.checks.length} checks`);
    check(prompts.length === 1 && prompts[0] === `Allow ${allowedOrigin} to use your certificates?`,
        'one consent prompt: ' + JSON.stringify(prompts));
    check(report.signError === 1, `sign: error 1 (${report.signError}: ${report.signMessage})`);
    check(report.verifyError === 1, `verify: error 1 (${report.verifyError})`);
    if (report.xml) {
        const signed = path.join(work, 'invoice-signed.xml');
        fs.writeFileSync(signed, report.xml);
        let verdict;
        try {
            execFileSync('xmlsec1', ['--verify', '--trusted-pem', path.join(pki, 'root.crt'),
                '--untrusted-pem', path.join(pki, 'intermediate.crt'), signed], { stdio: 'pipe' });
            verdict = true;
        } catch (e) {
            verdict = false;
            console.log(String(e.stderr));
        }
        check(verdict, 'xmlsec1 verifies the signature');
    }

    // Saving: the "Save as" dialog cannot be answered headless, so Chromium is told to save
    // into a folder without asking (it then picks the file's name itself); Firefox's driver
    // has no such command.
    const downloads = path.join(work, 'downloads');
    const chromium = browserName === 'chromium';
    if (chromium) {
        const session = await browser.target().createCDPSession();
        await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    }
    const again = await openPage(allowedOrigin, true, chromium ? '&save=signed.xml' : '');
    // The page-side objects keep the plug-in's property rules: the page scripts that check
    // the plug-in's own objects in quorvex-host pass against them unchanged.
    for (const script of ['version.js', 'parameter_objects.js', 'cert_info.js']) {
        const page = await browser.newPage();
        await page.goto(`${allowedOrigin}/rules.html?script=${script}`);
        await page.waitForFunction(() => window.quorvexReport !== undefined, { timeout: 60000 });
        const rules = await page.evaluate(() => window.quorvexReport);
        await page.close();
        check(rules.failures.length === 0 && rules.errors.length === 0,
            `${script} against the page-side objects: ${[...rules.failures, ...rules.errors].join('; ')}`);
    }
    if (chromium) {
        const saved = fs.existsSync(downloads) ? fs.readdirSync(downloads) : [];
        check(again.report.saved === true && saved.length === 1 &&
            fs.readFileSync(path.join(downloads, saved[0]), 'utf8') === report.xml,
            `saveToFile saves the text where the browser says (${again.report.saved}, ${saved})`);
    }
    check(again.prompts.length === 0 && again.report.signError === 1, 'the answer is remembered');

    const refusedOrigin = `http://localhost:${port}`;
    const started = fs.readFileSync(path.join(work, 'native.log'), 'utf8');
    const refused = await openPage(refusedOrigin, false);
    check(refused.prompts.length === 1 && refused.report.signError === -70 && refused.report.xml === '',
        `a refused site gets -70 (${refused.report.signError}: ${refused.report.signMessage})`);
    check(fs.readFileSync(path.join(work, 'native.log'), 'utf8') === started,
        'no host is started for a refused site');

    // The options page forgets the answer: the site is asked again. Firefox's WebDriver BiDi
    // refuses to open extension pages, so only Chromium shows this.
    if (browserName === 'chromium') {
        const options = await browser.newPage();
        await options.goto(`chrome-extension://${id}/options.html`);
        await options.waitForSelector(`button[data-origin="${allowedOrigin}"]`);
        await options.click(`button[data-origin="${allowedOrigin}"]`);
        await options.waitForFunction((origin) => !document.querySelector(`button[data-origin="${origin}"]`),
            {}, allowedOrigin);
        await options.close();
        const revoked = await openPage(allowedOrigin, false);
        check(revoked.prompts.length === 1 && revoked.report.signError === -70,
            'after the options page forgot the site it is asked again');
    }
} catch (e) {
    check(false, 'the test ran: ' + (e.stack || e));
} finally {
    await browser.close();
    server.close();
}

process.exit(failures.length ? 1 : 0);

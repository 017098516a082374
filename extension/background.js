// The extension's background: one quorvex-native connection per plug-in object of a page,
// opened only for sites the user allowed (remembered in storage, withdrawn in the options
// page). Requests are checked before they go to the host; replies in parts are joined.
'use strict';
// Background scripts that are pages have base64.js from the manifest; a service worker imports it.
if (typeof importScripts === 'function') importScripts('base64.js');
const Base64 = globalThis.quorvexBase64;
const api = globalThis.browser ?? globalThis.chrome;
const HOST = 'quorvex.native';
const MAX_MESSAGE = 64 * 1024 * 1024;
const OPERATIONS = new Set(['sign', 'verify', 'encrypt', 'decrypt', 'timestamp', 'verifyTimestamp',
    'selectDefaultCert', 'saveToFile']);
const MALFORMED = -94;
const TOO_LARGE = -95;
const UNREACHABLE = -96;
const REFUSED = -70;

const failure = (code, text, detail) =>
    ({ error: { code, message: api.i18n.getMessage(text) + (detail ? ' (' + detail + ')' : '') } });

async function sites() {
    const stored = await api.storage.local.get({ allowed: [], denied: [] });
    return { allowed: stored.allowed, denied: stored.denied };
}

async function siteStatus(origin) {
    const { allowed, denied } = await sites();
    if (allowed.includes(origin)) return 'allowed';
    return denied.includes(origin) ? 'denied' : 'ask';
}

async function remember(origin, allow) {
    const { allowed, denied } = await sites();
    const without = (list) => list.filter((site) => site !== origin);
    await api.storage.local.set({
        allowed: allow ? [...without(allowed), origin] : without(allowed),
        denied: allow ? without(denied) : [...without(denied), origin],
    });
}

// The origin of the page the port comes from, as the browser names it; only web pages.
function originOf(sender) {
    try {
        const origin = sender.origin || new URL(sender.url).origin;
        return /^https?:\/\/[^/\s]+$/.test(origin) ? origin : null;
    } catch (e) {
        return null;
    }
}

// Texts, int32 numbers and certificate entries: what a parameter object holds (request ->
// prop -> certs -> entry -> text).
function isFlat(value, depth) {
    if (typeof value === 'string' || typeof value === 'boolean') return true;
    if (typeof value === 'number') return Number.isInteger(value) && value >= -2147483648 && value <= 2147483647;
    if (depth === 0 || value === null || typeof value !== 'object') return false;
    return Object.values(value).every((item) => isFlat(item, depth - 1));
}

function check(request) {
    return request && typeof request === 'object' && !Array.isArray(request) &&
        OPERATIONS.has(request.op) && isFlat(request, 4);
}

// One plug-in instance in quorvex-native, opened on its first call.
class Instance {
    constructor(origin, onGone) {
        this.origin = origin;
        this.calls = new Map();
        this.parts = new Map();
        this.lastId = 0;
        this.native = api.runtime.connectNative(HOST);
        this.native.onMessage.addListener((message) => this.received(message));
        this.native.onDisconnect.addListener(() => {
            const why = api.runtime.lastError && api.runtime.lastError.message;
            for (const resolve of this.calls.values()) resolve(failure(UNREACHABLE, 'hostUnreachable', why));
            this.calls.clear();
            onGone();
        });
        this.opened = this.call({ op: 'open', origin });
    }

    call(request) {
        return new Promise((resolve) => {
            const id = ++this.lastId;
            this.calls.set(id, resolve);
            this.native.postMessage({ ...request, id });
        });
    }

    received(message) {
        if (!message || typeof message !== 'object') return;
        let reply = message;
        if (typeof message.part === 'string') {
            const text = (this.parts.get(message.id) || '') + message.part;
            if (text.length > MAX_MESSAGE) {
                this.parts.delete(message.id);
                reply = { id: message.id, ...failure(TOO_LARGE, 'tooLarge') };
            } else if (message.more) {
                this.parts.set(message.id, text);
                return;
            } else {
                this.parts.delete(message.id);
                try {
                    reply = JSON.parse(text);
                } catch (e) {
                    reply = { id: message.id, ...failure(MALFORMED, 'malformed') };
                }
            }
        }
        const resolve = this.calls.get(reply.id);
        if (!resolve) return;
        this.calls.delete(reply.id);
        resolve(reply.result !== undefined ? { result: reply.result } : { error: reply.error });
    }

    close() {
        this.native.disconnect();
    }
}

// Whether download `id` ends complete (not cancelled by the user or failed).
function finished(id) {
    return new Promise((resolve) => {
        const done = (state) => {
            api.downloads.onChanged.removeListener(listener);
            resolve(state === 'complete');
        };
        const listener = (delta) => {
            if (delta.id === id && delta.state && delta.state.current !== 'in_progress') done(delta.state.current);
        };
        api.downloads.onChanged.addListener(listener);
        api.downloads.search({ id }).then(([item]) => {
            if (!item || item.state !== 'in_progress') done(item && item.state);
        });
    });
}

// The user chooses where a saved text goes; the page only suggests the file's name.
async function save(name, content, exact) {
    let bytes;
    try {
        bytes = exact ? Base64.decode(content) : new TextEncoder().encode(content);
    } catch (e) {
        return { result: { saved: false } };
    }
    const blobs = typeof URL.createObjectURL === 'function';
    // A service worker has no object URLs; its downloads come from data URLs.
    const url = blobs ? URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }))
        : 'data:application/octet-stream;base64,' + Base64.encode(bytes);
    const filename = String(name).replace(/[\\/:*?"<>|\x00-\x1f]/g, '_').replace(/^\.+/, '') || 'document.xml';
    try {
        const id = await api.downloads.download({ url, filename, saveAs: true });
        return { result: { saved: await finished(id) } };
    } catch (e) {
        return { result: { saved: false } };
    } finally {
        if (blobs) setTimeout(() => URL.revokeObjectURL(url), 60000);
    }
}

async function handle(page, message) {
    if (message.type === 'consent') return page.origin ? siteStatus(page.origin) : 'denied';
    if (message.type === 'answer') {
        if (page.origin && typeof message.allow === 'boolean') await remember(page.origin, message.allow);
        return null;
    }
    if (message.type !== 'call' || !Number.isSafeInteger(message.instance)) return failure(MALFORMED, 'malformed');
    if (!page.origin || await siteStatus(page.origin) !== 'allowed') return failure(REFUSED, 'refused');
    const request = message.request;
    if (!check(request)) return failure(MALFORMED, 'malformed');
    if (request.op === 'saveToFile') return save(String(request.name), String(request.content), request.base64 === true);
    let instance = page.instances.get(message.instance);
    if (!instance) {
        instance = new Instance(page.origin, () => page.instances.delete(message.instance));
        page.instances.set(message.instance, instance);
    }
    const opened = await instance.opened;
    if (opened.error) return opened;
    return instance.call(request);
}

api.runtime.onConnect.addListener((port) => {
    if (port.name !== 'quorvex-page' || !port.sender) return;
    const page = { origin: originOf(port.sender), instances: new Map() };
    port.onMessage.addListener(async (message) => {
        if (!message || typeof message !== 'object') return;
        const reply = await handle(page, message);
        try {
            port.postMessage({ call: message.call, reply });
        } catch (e) {
            // The page went away meanwhile.
        }
    });
    port.onDisconnect.addListener(() => {
        for (const instance of page.instances.values()) instance.close();
        page.instances.clear();
    });
});

// The Quorvex plug-in object in the page's own world. Pages get it from an element
// <embed type="application/quorvex11"> or <object type="application/quorvex11">, or from
// window.quorvex.createPlugin(). Parameter, certificate and timestamp information objects
// live here with the plug-in's property rules (names in any case, number conversions,
// refusals); the operations go through the extension to quorvex-native and return Promises
// of result objects. Nothing here is trusted: the extension checks everything again.
(() => {
    'use strict';
    // base64.js ran just before in this world: its object is taken off the page's globals.
    const Base64 = globalThis.quorvexBase64;
    delete globalThis.quorvexBase64;
    if (window.quorvex) return;

    const MIME_TYPE = 'application/quorvex11';
    const VERSION = '1.2.27.0';
    const CHANNEL = 'quorvex-extension';
    const HASH_BYTES = 20;
    const PARAMETER_CERTS = 2;
    const RESULT_ENTRIES = 5;

    // Replies from the extension's content script, by call number.
    const waiting = new Map();
    let lastCall = 0;
    let lastInstance = 0;
    window.addEventListener('message', (event) => {
        const data = event.source === window && event.data;
        if (!data || data.channel !== CHANNEL || data.direction !== 'to-page') return;
        const resolve = waiting.get(data.call);
        if (!resolve) return;
        waiting.delete(data.call);
        resolve(data.reply && typeof data.reply === 'object' ? data.reply : {});
    });

    function send(instance, request) {
        return new Promise((resolve) => {
            const call = ++lastCall;
            waiting.set(call, resolve);
            window.postMessage({ channel: CHANNEL, direction: 'to-extension', call, instance, request }, '*');
        });
    }

    // Names are matched without regard to (ASCII) case, as the plug-in does.
    const upper = (name) => name.replace(/[a-z]/g, (c) => c.toUpperCase());

    function refuse(what) {
        throw new TypeError('Quorvex: ' + what);
    }

    // A number as the plug-in takes it: int32, doubles truncated toward zero; else undefined.
    function toInt(value) {
        if (typeof value !== 'number') return undefined;
        const truncated = Math.trunc(value);
        return truncated >= -2147483648 && truncated <= 2147483647 ? truncated | 0 : undefined;
    }

    // A script object whose members are found by their upper-cased names.
    function scriptable(members) {
        const table = new Map();
        for (const [name, member] of Object.entries(members)) table.set(upper(name), member);
        const find = (name) => (typeof name === 'string' ? table.get(upper(name)) : undefined);
        return new Proxy(Object.create(null), {
            get(target, name) {
                const member = find(name);
                if (!member) return undefined;
                return member.call || member.get();
            },
            set(target, name, value) {
                const member = find(name);
                if (!member || !member.set) refuse('cannot set ' + String(name));
                member.set(value);
                return true;
            },
            has: (target, name) => find(name) !== undefined,
            deleteProperty: () => false,
            defineProperty: () => false,
            setPrototypeOf: () => false,
        });
    }

    const method = (call) => ({ call });
    const readOnly = (get) => ({ get });
    const text = (state, key) => ({
        get: () => state[key],
        set: (value) => {
            state[key] = typeof value === 'string' ? value : '';
        },
    });
    // A number property: a value that is no int32 leaves 0 and is refused.
    const integer = (state, key) => ({
        get: () => state[key],
        set: (value) => {
            state[key] = 0;
            const number = toInt(value);
            if (number === undefined) refuse(key + ' takes a number');
            state[key] = number;
        },
    });

    function requireCount(args, count) {
        if (args.length !== count) refuse('expects ' + count + ' argument(s)');
    }

    function requireIndex(args) {
        requireCount(args, 1);
        if (typeof args[0] !== 'number') refuse('the index must be a number');
        return toInt(args[0]);
    }

    // Certificate entries as the plug-in keeps them: texts cut to their field sizes and the
    // 20-byte hash.
    const utf8 = new TextEncoder();
    // Cut to size - 1 bytes; a letter that does not fit whole is left out.
    function cut(value, size) {
        const bytes = utf8.encode(value);
        if (bytes.length < size) return value;
        let end = size - 1;
        while (end > 0 && (bytes[end] & 0xc0) === 0x80) end--;
        return new TextDecoder().decode(bytes.subarray(0, end));
    }

    // Strict Base64 (saveToFile's exact bytes); null when the text is none.
    function decodeBase64(value) {
        try {
            return Base64.decode(value.replace(/\s/g, ''));
        } catch (e) {
            return null;
        }
    }

    // Base64 as the plug-in reads a certificate hash: characters outside the alphabet are
    // skipped, an incomplete last group gives the whole bytes it holds.
    function decodeLenientBase64(value) {
        const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
        const bytes = [];
        let bits = 0;
        let held = 0;
        for (const c of value) {
            const digit = ALPHABET.indexOf(c);
            if (digit < 0) continue;
            bits = (bits << 6) | digit;
            held += 6;
            if (held >= 8) {
                held -= 8;
                bytes.push((bits >> held) & 0xff);
            }
        }
        return Uint8Array.from(bytes);
    }

    // Hex pairs, each after the first preceded by one blank or colon; null for anything else.
    function decodeHex(value) {
        if (!/^[0-9a-fA-F]{2}([ :][0-9a-fA-F]{2})*[ :]?$/.test(value)) return null;
        return Uint8Array.from(value.match(/[0-9a-fA-F]{2}/g), (pair) => parseInt(pair, 16));
    }

    function entryFrom(texts) {
        let hash = new Uint8Array(HASH_BYTES);
        const fromBase64 = texts.certHashB64 ? decodeLenientBase64(texts.certHashB64) : null;
        const fromHex = texts.certHash ? decodeHex(texts.certHash) : null;
        if (fromBase64 && fromBase64.length === HASH_BYTES) hash = fromBase64;
        else if (fromHex && fromHex.length === HASH_BYTES) hash = fromHex;
        return {
            subjectDN: cut(texts.subjectDN || '', 100),
            subject: cut(texts.subject || '', 100),
            issuer: cut(texts.issuer || '', 100),
            serialNumber: cut(texts.serialNumber || '', 100),
            status: cut(texts.status || '', 5),
            error: ((texts.error | 0) << 16) >> 16,  // a 16-bit field
            hash,
        };
    }

    const emptyEntry = () => entryFrom({});

    function textsOf(entry) {
        return {
            subjectDN: entry.subjectDN,
            subject: entry.subject,
            issuer: entry.issuer,
            serialNumber: entry.serialNumber,
            status: entry.status,
            error: entry.error,
            certHashB64: Base64.encode(entry.hash),
            certHash: Array.from(entry.hash, (b) => b.toString(16).padStart(2, '0')).join(' '),
        };
    }

    // Objects this script made, and their state: only they are accepted as arguments.
    const certInfos = new WeakMap();
    const propObjects = new WeakMap();
    const tsPropObjects = new WeakMap();

    function newCertInfo(entries = []) {
        const state = { slots: [], ...textsOf(emptyEntry()), certHash: '', certHashB64: '' };
        const load = (index) => {
            if (index !== undefined && index >= 0 && index < state.slots.length)
                Object.assign(state, textsOf(state.slots[index]));
        };
        const info = scriptable({
            serialNumber: text(state, 'serialNumber'),
            subject: text(state, 'subject'),
            issuer: text(state, 'issuer'),
            status: text(state, 'status'),
            certHash: text(state, 'certHash'),
            certHashB64: text(state, 'certHashB64'),
            subjectDN: text(state, 'subjectDN'),
            error: integer(state, 'error'),
            infoCount: readOnly(() => state.slots.length),
            loadCert: method((...args) => load(requireIndex(args))),
        });
        for (const entry of entries.slice(0, PARAMETER_CERTS)) {
            state.slots.push(entry);
            load(state.slots.length - 1);
        }
        certInfos.set(info, state);
        return info;
    }

    // outputType, lang and the certificate table that parameter objects share.
    function parameterMembers(state) {
        state.outputType = 0;
        state.lang = 0;
        state.infoCount = 0;
        state.certs = [emptyEntry(), emptyEntry()];
        return {
            outputType: integer(state, 'outputType'),
            lang: integer(state, 'lang'),
            infoCount: {
                get: () => state.infoCount,
                set: (value) => {
                    if (typeof value !== 'number') refuse('infoCount takes a number');
                    const count = toInt(value);
                    if (count !== undefined && count >= 0 && count < PARAMETER_CERTS) state.infoCount = count;
                },
            },
            setCertInfo: method((...args) => {
                requireCount(args, 2);
                if (typeof args[0] !== 'number' || typeof args[1] !== 'object' || args[1] === null)
                    refuse('setCertInfo takes an index and a certificate information object');
                const index = toInt(args[0]);
                if (index === undefined || index < 0 || index >= PARAMETER_CERTS) return;
                // The count rises before the object is checked, as in the plug-in.
                if (state.infoCount < index) state.infoCount = index;
                const info = certInfos.get(args[1]);
                if (!info) refuse('setCertInfo takes a certificate information object');
                state.certs[index] = entryFrom(info);
                if (state.infoCount === index) state.infoCount++;
            }),
            getCertInfo: method((...args) => {
                const index = requireIndex(args);
                if (index === undefined || index < 0 || index >= state.infoCount) return null;
                return newCertInfo([state.certs[index]]);
            }),
        };
    }

    function textMembers(state, names, initial = {}) {
        const members = {};
        for (const name of names) {
            state[name] = initial[name] || '';
            members[name] = text(state, name);
        }
        return members;
    }

    const PROP_TEXTS = ['cFileNames', 'xmlNodePaths', 'references', 'cURIId', 'cSigId',
        'hmacPassword', 'CAs', 'IdAttributeName', 'signatureType'];
    const TS_PROP_TEXTS = ['cFileToTimestamp', 'cTSPFile', 'cTSAServer', 'cSigId'];
    const TS_INFO_TEXTS = ['policy', 'digest', 'digestAlg', 'creationTime', 'serialNumber', 'nonce'];

    function newParameters(texts, registry, initial) {
        const state = {};
        const object = scriptable({ ...textMembers(state, texts, initial), ...parameterMembers(state) });
        registry.set(object, { state, texts });
        return object;
    }

    // What the host rebuilds the plug-in's parameter object from.
    function describe({ state, texts }) {
        const prop = { outputType: state.outputType, lang: state.lang, infoCount: state.infoCount };
        for (const name of texts) prop[name] = state[name];
        prop.certs = state.certs.slice(0, state.infoCount).map((entry) => {
            const { certHash, ...fields } = textsOf(entry);
            if (entry.hash.every((b) => b === 0)) fields.certHashB64 = '';
            return fields;
        });
        return prop;
    }

    function newTSInfo(texts) {
        const state = {};
        return scriptable(textMembers(state, TS_INFO_TEXTS, texts || {}));
    }

    function newResult(reply) {
        const found = reply.result || {};
        const failed = reply.error || {};
        const state = {
            xml: typeof found.xml === 'string' ? found.xml : '',
            errorMessage: String(found.errorMessage ?? failed.message ?? ''),
            error: toInt(found.error ?? failed.code) ?? 0,
            referenceURIs: typeof found.referenceURIs === 'string' ? found.referenceURIs : '',
        };
        // The exact bytes of output that is no text come as Base64; they stand as long as the
        // page leaves xml as it came.
        const received = state.xml;
        const exact = typeof found.xmlBase64 === 'string' ? found.xmlBase64 : null;
        const count = Math.min(Math.max(toInt(found.infoCount) ?? 0, 0), RESULT_ENTRIES);
        const certs = Array.isArray(found.certs) ? found.certs : [];
        const stamps = Array.isArray(found.timestamps) ? found.timestamps : [];
        const entry = (list, index, make) => {
            if (index === undefined || index < 0 || index >= count) return null;
            return make(list[index] && typeof list[index] === 'object' ? list[index] : {});
        };
        return scriptable({
            xml: text(state, 'xml'),
            errorMessage: text(state, 'errorMessage'),
            error: integer(state, 'error'),
            referenceURIs: text(state, 'referenceURIs'),
            xmlBase64: readOnly(() => (exact !== null && state.xml === received ? exact : Base64.encode(utf8.encode(state.xml)))),
            infoCount: readOnly(() => count),
            getCertInfo: method((...args) => entry(certs, requireIndex(args), (t) => newCertInfo([entryFrom(t)]))),
            getTSInfo: method((...args) => entry(stamps, requireIndex(args), newTSInfo)),
        });
    }

    function newPlugin() {
        const instance = ++lastInstance;
        const factory = (make) => method((...args) => {
            requireCount(args, 0);
            return make();
        });
        const operation = (op, registry) => method((...args) => {
            requireCount(args, 1);
            const parameters = registry.get(args[0]);
            if (!parameters) refuse(op + ' takes an object made by ' + (registry === propObjects ? 'createPropObject' : 'createTSPropObject'));
            return send(instance, { op, prop: describe(parameters) }).then(newResult);
        });
        return scriptable({
            version: readOnly(() => VERSION),
            versionNumber: readOnly(() => VERSION),
            createPropObject: factory(() => newParameters(PROP_TEXTS, propObjects, { IdAttributeName: 'Id' })),
            createTSPropObject: factory(() => newParameters(TS_PROP_TEXTS, tsPropObjects)),
            createCertInfoObject: factory(() => newCertInfo()),
            sign: operation('sign', propObjects),
            verify: operation('verify', propObjects),
            encrypt: operation('encrypt', propObjects),
            decrypt: operation('decrypt', propObjects),
            timestamp: operation('timestamp', tsPropObjects),
            verifyTimestamp: operation('verifyTimestamp', tsPropObjects),
            selectDefaultCert: method((...args) => {
                requireCount(args, 3);
                const mode = toInt(args[0]);
                const language = toInt(args[1]);
                if (mode === undefined || language === undefined || typeof args[2] !== 'string')
                    refuse('selectDefaultCert takes a mode, a language and a filter');
                return send(instance, { op: 'selectDefaultCert', mode, language, filter: args[2] }).then((reply) => {
                    const certs = reply.result && Array.isArray(reply.result.certs) ? reply.result.certs : [];
                    const info = newCertInfo(certs.map(entryFrom));
                    if (reply.error) info.error = toInt(reply.error.code) ?? 0;
                    return info;
                });
            }),
            // The user chooses where the file goes; the path only suggests its name. A third
            // argument "base64" says the text is Base64 of the exact bytes to save.
            saveToFile: method((...args) => {
                if (args.length !== 2 && args.length !== 3) refuse('saveToFile takes a path and a text');
                if (typeof args[0] !== 'string' && typeof args[1] !== 'string')
                    refuse('saveToFile takes a path and a text');
                const base64 = args.length === 3;
                if (base64 && (typeof args[2] !== 'string' || args[2].toLowerCase() !== 'base64'))
                    refuse('saveToFile knows only the form "base64"');
                const path = typeof args[0] === 'string' ? args[0] : '';
                const content = typeof args[1] === 'string' ? args[1] : '';
                if (base64 && decodeBase64(content) === null) return Promise.resolve(false);
                if (!path || path.includes('\0')) return Promise.resolve(undefined);
                return send(instance, { op: 'saveToFile', name: path.split('/').pop(), content, base64 }).then(
                    (reply) => (reply.result ? reply.result.saved === true : undefined));
            }),
        });
    }

    // An embedded element answers with the plug-in object's members: the exact names as its
    // own properties, any other case through its prototype.
    const MEMBERS = ['version', 'versionNumber', 'createPropObject', 'createTSPropObject',
        'createCertInfoObject', 'sign', 'verify', 'encrypt', 'decrypt', 'timestamp',
        'verifyTimestamp', 'selectDefaultCert', 'saveToFile'];
    const upgraded = new WeakSet();
    function upgrade(element) {
        if (upgraded.has(element) || (element.getAttribute('type') || '').toLowerCase() !== MIME_TYPE) return;
        upgraded.add(element);
        const plugin = newPlugin();
        for (const name of MEMBERS)
            Object.defineProperty(element, name, { get: () => plugin[name], configurable: false });
        const names = new Set(MEMBERS.map(upper));
        const original = Object.getPrototypeOf(element);
        Object.setPrototypeOf(element, new Proxy(original, {
            get: (target, name, receiver) =>
                typeof name === 'string' && names.has(upper(name)) ? plugin[name] : Reflect.get(target, name, receiver),
        }));
    }

    function scan(root) {
        for (const element of root.querySelectorAll('embed, object')) upgrade(element);
    }

    // Elements the page adds later, or whose type it sets later.
    new MutationObserver((changes) => {
        for (const change of changes) {
            if (change.type === 'attributes' && change.target.matches('embed, object')) upgrade(change.target);
            for (const node of change.addedNodes) {
                if (node.nodeType !== Node.ELEMENT_NODE) continue;
                if (node.matches('embed, object')) upgrade(node);
                scan(node);
            }
        }
    }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['type'] });
    if (document.documentElement) scan(document);

    // The documented global for pages without an element.
    Object.defineProperty(window, 'quorvex', {
        value: Object.freeze({
            version: VERSION,
            createPlugin: () => newPlugin(),
        }),
        writable: false,
        configurable: false,
    });
})();

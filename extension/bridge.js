// Carries the page's calls to the extension's background and the replies back. It asks the
// user once per site ("Allow SITE to use your certificates?") before the first call goes
// on, and refuses what is too large to carry. The page can post anything here: every
// request is checked again by the background and by quorvex-native.
(() => {
    'use strict';
    const api = globalThis.browser ?? globalThis.chrome;
    const CHANNEL = 'quorvex-extension';
    const MAX_MESSAGE = 64 * 1024 * 1024;  // what runtime messaging carries
    const REFUSED = -70;
    const MALFORMED = -94;
    const TOO_LARGE = -95;
    const UNREACHABLE = -96;

    let port = null;
    const waiting = new Map();
    let consent = null;

    function reply(call, answer) {
        window.postMessage({ channel: CHANNEL, direction: 'to-page', call, reply: answer }, '*');
    }

    const failure = (code, text) => ({ error: { code, message: api.i18n.getMessage(text) } });

    function connect() {
        if (port) return port;
        port = api.runtime.connect({ name: 'quorvex-page' });
        port.onMessage.addListener((message) => {
            const call = message && waiting.get(message.call);
            if (!call) return;
            waiting.delete(message.call);
            reply(message.call, message.reply);
        });
        port.onDisconnect.addListener(() => {
            port = null;
            for (const call of waiting.keys()) reply(call, failure(UNREACHABLE, 'hostUnreachable'));
            waiting.clear();
        });
        return port;
    }

    function ask(message) {
        return new Promise((resolve) => {
            const listener = (answer) => {
                if (answer.call !== message.call) return;
                port.onMessage.removeListener(listener);
                resolve(answer.reply);
            };
            connect().onMessage.addListener(listener);
            port.postMessage(message);
        });
    }

    // The user's answer for this site, asked at most once per page and remembered by the
    // background.
    function allowed() {
        if (!consent) {
            consent = ask({ call: 'consent', type: 'consent' }).then((status) => {
                if (status !== 'ask') return status === 'allowed';
                const allow = window.confirm(api.i18n.getMessage('consentPrompt', [location.origin]));
                return ask({ call: 'answer', type: 'answer', allow }).then(() => allow);
            });
            consent.then((yes) => {
                if (!yes) consent = null;  // a refusal may be withdrawn in the options page
            });
        }
        return consent;
    }

    window.addEventListener('message', async (event) => {
        const data = event.source === window && event.data;
        if (!data || data.channel !== CHANNEL || data.direction !== 'to-extension') return;
        if (!Number.isSafeInteger(data.call) || !Number.isSafeInteger(data.instance)) return;
        let text;
        try {
            text = JSON.stringify(data.request);
        } catch (e) {
            text = undefined;
        }
        if (typeof text !== 'string') {
            reply(data.call, failure(MALFORMED, 'malformed'));
            return;
        }
        if (text.length * 3 > MAX_MESSAGE && new TextEncoder().encode(text).length > MAX_MESSAGE) {
            reply(data.call, failure(TOO_LARGE, 'tooLarge'));
            return;
        }
        if (!(await allowed())) {
            reply(data.call, failure(REFUSED, 'refused'));
            return;
        }
        waiting.set(data.call, true);
        connect().postMessage({ call: data.call, type: 'call', instance: data.instance, request: data.request });
    });
})();

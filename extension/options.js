// The sites the user answered, each with a button that forgets the answer (the site is
// asked again on its next call).
'use strict';
const api = globalThis.browser ?? globalThis.chrome;
const text = (name) => api.i18n.getMessage(name);

async function show() {
    const stored = await api.storage.local.get({ allowed: [], denied: [] });
    for (const list of ['allowed', 'denied']) {
        const target = document.getElementById(list);
        target.replaceChildren();
        if (stored[list].length === 0) {
            const none = document.createElement('li');
            none.textContent = text('optionsNone');
            target.append(none);
        }
        for (const origin of stored[list]) {
            const item = document.createElement('li');
            const forget = document.createElement('button');
            item.textContent = origin;
            forget.textContent = text('optionsRemove');
            forget.dataset.origin = origin;
            forget.addEventListener('click', async () => {
                const now = await api.storage.local.get({ [list]: [] });
                await api.storage.local.set({ [list]: now[list].filter((site) => site !== origin) });
                show();
            });
            item.append(forget);
            target.append(item);
        }
    }
}

document.title = text('optionsTitle');
document.getElementById('title').textContent = text('optionsTitle');
document.getElementById('allowed-title').textContent = text('optionsAllowed');
document.getElementById('denied-title').textContent = text('optionsDenied');
show();

// Base64 of exact bytes, one source for both sides of the extension: the manifest lists this
// file before page-api.js (the page's world, which takes the object and removes it from the
// page's globals) and before background.js (where background scripts are pages, Firefox);
// the service worker (Chromium) imports it.
globalThis.quorvexBase64 = Object.freeze({
    // The Base64 of a Uint8Array, in pieces small enough for fromCharCode's arguments.
    encode(bytes) {
        let binary = '';
        for (let at = 0; at < bytes.length; at += 0x8000)
            binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
        return btoa(binary);
    },
    // The bytes of Base64 text as atob reads it; throws when the text is no Base64.
    decode(text) {
        return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    },
});

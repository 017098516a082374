/* A PKCS#11 module for tests only: it forwards every call to a real module (SoftHSM2) and
 * plays a card reader that SoftHSM2 cannot be, as the test's environment says:
 *
 *   QUORVEX_SHIM_MODULE    the real module (required): a copy of SoftHSM2's, so that it is
 *                          an instance of its own beside SoftHSM2 loaded otherwise (p11-kit
 *                          registers it).
 *   QUORVEX_SHIM_SOFTHSM2_CONF  SOFTHSM2_CONF of that instance while it initialises: its
 *                          tokens are then seen through the shim alone.
 *   QUORVEX_SHIM_PIN_PAD   the reader has a PIN pad: the tokens report a protected
 *                          authentication path, and a login without a PIN logs in with this
 *                          value as if typed on the pad ("cancel": the user cancels on the pad).
 *   QUORVEX_SHIM_GONE_WHEN a file: while it exists (and holds QUORVEX_SHIM_GONE_TEXT, when
 *                          that is set) the tokens are gone (removed from the reader): no slot
 *                          has a token, and opening a session or logging in fails with
 *                          CKR_TOKEN_NOT_PRESENT / CKR_DEVICE_REMOVED.
 */
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static CK_FUNCTION_LIST shim;
static CK_FUNCTION_LIST_PTR real;

static int TokenGone(void) {
    const char* marker = getenv("QUORVEX_SHIM_GONE_WHEN");
    const char* text = getenv("QUORVEX_SHIM_GONE_TEXT");
    if (!marker || !*marker || access(marker, F_OK) != 0) return 0;
    if (!text) return 1;
    FILE* file = fopen(marker, "r");
    char line[4096];
    int found = 0;
    while (file && !found && fgets(line, sizeof line, file)) found = strstr(line, text) != NULL;
    if (file) fclose(file);
    return found;
}

static CK_RV Initialize(CK_VOID_PTR arguments) {
    const char* conf = getenv("QUORVEX_SHIM_SOFTHSM2_CONF");
    const char* before = getenv("SOFTHSM2_CONF");
    char* saved = before ? strdup(before) : NULL;
    if (conf) setenv("SOFTHSM2_CONF", conf, 1);
    const CK_RV rv = real->C_Initialize(arguments);
    if (saved)
        setenv("SOFTHSM2_CONF", saved, 1);
    else
        unsetenv("SOFTHSM2_CONF");
    free(saved);
    return rv;
}

static CK_RV GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
    if (tokenPresent && TokenGone()) {
        if (!count) return CKR_ARGUMENTS_BAD;
        *count = 0;
        return CKR_OK;
    }
    return real->C_GetSlotList(tokenPresent, list, count);
}

static CK_RV GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info) {
    const CK_RV rv = real->C_GetSlotInfo(slot, info);
    if (rv == CKR_OK && TokenGone()) info->flags &= ~(CK_FLAGS)CKF_TOKEN_PRESENT;
    return rv;
}

static CK_RV GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info) {
    if (TokenGone()) return CKR_TOKEN_NOT_PRESENT;
    const CK_RV rv = real->C_GetTokenInfo(slot, info);
    if (rv == CKR_OK && getenv("QUORVEX_SHIM_PIN_PAD"))
        info->flags |= CKF_PROTECTED_AUTHENTICATION_PATH;
    return rv;
}

static CK_RV OpenSession(CK_SLOT_ID slot, CK_FLAGS flags, CK_VOID_PTR application,
                         CK_NOTIFY notify, CK_SESSION_HANDLE_PTR session) {
    if (TokenGone()) return CKR_TOKEN_NOT_PRESENT;
    return real->C_OpenSession(slot, flags, application, notify, session);
}

static CK_RV Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin,
                   CK_ULONG length) {
    const char* pad = getenv("QUORVEX_SHIM_PIN_PAD");
    if (TokenGone()) return CKR_DEVICE_REMOVED;
    if (pin || !pad) return real->C_Login(session, user, pin, length);
    if (strcmp(pad, "cancel") == 0) return CKR_FUNCTION_CANCELED;
    return real->C_Login(session, user, (CK_UTF8CHAR_PTR)pad, strlen(pad));
}

CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    if (!list) return CKR_ARGUMENTS_BAD;
    if (!real) {
        const char* path = getenv("QUORVEX_SHIM_MODULE");
        void* module = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : NULL;
        CK_C_GetFunctionList get =
            module ? (CK_C_GetFunctionList)dlsym(module, "C_GetFunctionList") : NULL;
        if (!get || get(&real) != CKR_OK || !real) return CKR_GENERAL_ERROR;
        shim = *real;
        shim.C_Initialize = Initialize;
        shim.C_GetSlotList = GetSlotList;
        shim.C_GetSlotInfo = GetSlotInfo;
        shim.C_GetTokenInfo = GetTokenInfo;
        shim.C_OpenSession = OpenSession;
        shim.C_Login = Login;
    }
    *list = &shim;
    return CKR_OK;
}

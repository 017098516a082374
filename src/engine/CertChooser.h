#pragma once

// How the engine lets the user choose certificates: selectDefaultCertX for the page's
// selectDefaultCert, and the chooser of an operation with the certificates the page
// preselected. Main thread only; the calls block while a dialog is open.

#include <cstdint>

#include "dialogs/ChooseCertDlg.h"
#include "engine/QvexRecords.h"

// Lets the user pick certificates for `mode` (ChooseCertDlg's purpose bits) from the store
// of that mode, filtered by `issuerFilter` (issuer display names separated by ';'; null or
// empty: any issuer), without option bits. `lang` becomes the message language first.
// Returns up to two certificates in the order of selection, status 1; when none was picked,
// count 0 and status -3 (or the chooser's own result code when it is not 1; 0 for an
// exception). Never throws.
_QUORVEX_CERTS_INFO selectDefaultCertX(int mode, int16_t lang, const char* issuerFilter);

// The same with a given chooser, without setting the language.
_QUORVEX_CERTS_INFO SelectCertificates(ChooseCertDlg& chooser, int mode, const char* issuerFilter);

// Shows `chooser` for an operation of `prop` in `mode`: the certificates of prop.certsInfo
// (its first `count` entries, at most two) when the store holds them, else the user's
// choice with prop's issuer filter and option bits. Returns ChooseCertDlg::kChosen or 0.
int ShowChooser(ChooseCertDlg& chooser, const _QUORVEX_PROP& prop, int mode);

// Records that the chooser gave no certificate: -3 with message 110 while its result code
// is 1, else its own code with an empty message.
void SetChooserError(_QUORVEX_RESULT& result, const ChooseCertDlg& chooser);

#pragma once

// The page's window object as the host offers it through NPN_GetValue(NPNVWindowNPObject):
// only its "location", whose string properties "href", "protocol" and "host" describe the
// page's address. A browser's window and location cannot be replaced by the page's script,
// and neither can these: they are host objects the script never sees. Main thread only.

#include <string>

#include "platform/npapi/NPRuntime.h"

namespace host {

// The address the page is played from; by default the script's own file:// URL.
void SetPageAddress(const std::string& url);
const std::string& PageAddress();

// A new window object; the caller owns its one reference.
NPObject* NewWindowObject(NPP npp);

}  // namespace host

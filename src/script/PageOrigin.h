#pragma once

#include <string>

#include "platform/npapi/NPRuntime.h"

namespace PageOrigin {

// The origin of the page that embeds the instance `npp`, asked of the browser the way a page
// script reads it: the window object (NPN_GetValue with NPNVWindowNPObject), its property
// "location", and that one's "href", made an origin by Platform::AccessPolicy::OriginOf.
// "" when the browser does not say (no window, no location, no text): such a page is
// nobody's and is refused. Main thread only.
std::string Of(NPP npp);

}  // namespace PageOrigin

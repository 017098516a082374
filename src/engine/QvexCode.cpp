#include "engine/QvexCode.h"

#include <cstring>

#include "support/Logger.h"

namespace {
const char kVersionText[] = "1.2.27.0";
static_assert(sizeof(kVersionText) == kQvexVersionSize, "version text and its size agree");
}  // namespace

void getVersionX(char* out) {
    QLOG("getVersionX", "\n\nEntering getVersionX...");
    memcpy(out, kVersionText, sizeof(kVersionText));
}

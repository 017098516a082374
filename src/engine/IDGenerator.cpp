/*
 * Hands out Ids by index from the caller's ";"-separated list, and makes up "dataN" once past the
 * list or when asked for the next one.
 */
#include "engine/IDGenerator.h"

IDGenerator::IDGenerator(const char* ids) {
    if (ids == nullptr) return;
    const std::string text(ids);
    std::string::size_type start = 0;
    while (start <= text.size()) {
        std::string::size_type end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) ids_.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string IDGenerator::GetItem(uint64_t index) {
    const uint64_t n = index == kNext ? counter_ : index;
    counter_ = n + 1;
    // For example, GetItem(5) on a two-Id list gives "data6", and a following kNext gives "data7".
    if (index != kNext && index < ids_.size()) return ids_[index];
    return "data" + std::to_string(n + 1);
}

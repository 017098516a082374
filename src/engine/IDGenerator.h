#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Ids for the elements a signature creates or references, taken from the caller's list
// (cURIId) and, past its end, made up as "data1", "data2", ... One operation, one thread.
class IDGenerator {
public:
    // GetItem's index meaning "the one after the last index asked for".
    static constexpr uint64_t kNext = UINT64_MAX;

    // `ids`: Ids separated by ";", empty pieces dropped; null gives an empty list.
    explicit IDGenerator(const char* ids);

    // Let n be `index`, or with kNext the counter; the counter becomes n + 1. Returns the
    // listed Id at `index` when there is one (never for kNext), else "data" followed by
    // n + 1 in decimal.
    std::string GetItem(uint64_t index);

    // The listed Ids in order.
    const std::vector<std::string>& Items() const { return ids_; }

private:
    std::vector<std::string> ids_;
    uint64_t counter_ = 0;
};

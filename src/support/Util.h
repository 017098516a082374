#pragma once

#include <ctime>
#include <string>

// Small portable conversions shared by the dialogs and the certificate store.
class Util {
public:
    // The local date of `time` as "dd.mm.yyyy"; empty for -1 or a time that has no
    // local date.
    static std::string TimeToDateString(time_t time);
};

/*
 * Formats a time_t as its local date, day.month.year, or returns empty text when localtime_r
 * fails.
 */
#include "support/Util.h"

#include <cstdio>

std::string Util::TimeToDateString(time_t time) {
    tm local{};
    if (time == -1 || !localtime_r(&time, &local)) return {};
    char text[32];
    snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1,
             local.tm_year + 1900);
    return text;
}

#include "timestamp/DateTime.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdio>
#include <exception>
#include <stdexcept>

using boost::posix_time::not_a_date_time;
using boost::posix_time::ptime;
using boost::posix_time::time_duration;

namespace {

bool allDigits(const std::string& text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return false;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

int number(const std::string& text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// The ISO basic form "YYYYMMDDThhmmss" with an optional fraction ".f...", the whole text.
// Parsed here rather than by the library's lenient readers, which take "25:00" as the next
// day and ignore trailing text.
ptime parseBasic(const std::string& text) {
    if (!allDigits(text, 0, 8) || text.size() < 9 || text[8] != 'T' || !allDigits(text, 9, 6))
        return ptime(not_a_date_time);
    long micros = 0;
    if (text.size() > 15) {
        const std::size_t digits = text.size() - 16;
        if (text[15] != '.' || digits == 0 || !allDigits(text, 16, digits))
            return ptime(not_a_date_time);
        for (std::size_t i = 0; i < 6; ++i) {
            micros = micros * 10 + (i < digits ? text[16 + i] - '0' : 0);
        }
    }
    const int hour = number(text, 9, 2);
    const int minute = number(text, 11, 2);
    const int second = number(text, 13, 2);
    const bool endOfDay = hour == 24 && minute == 0 && second == 0 && micros == 0;
    if ((hour > 23 && !endOfDay) || minute > 59 || second > 59) return ptime(not_a_date_time);
    try {
        const boost::gregorian::date day(number(text, 0, 4), number(text, 4, 2),
                                         number(text, 6, 2));
        return ptime(day,
                     time_duration(hour, minute, second) + boost::posix_time::microseconds(micros));
    } catch (const std::out_of_range&) {  // year, month or day out of range
        return ptime(not_a_date_time);
    }
}

// A colon-delimited duration such as "01:00"; text the library cannot read counts as zero.
time_duration parseOffset(const std::string& text) {
    try {
        return boost::posix_time::duration_from_string(text);
    } catch (const std::exception&) {
        return time_duration(0, 0, 0);
    }
}

// Whether the calendar can show `time`: an offset may push a valid time past year 9999 or
// before 1400, which the library only notices when the date is asked for.
bool inCalendar(const ptime& time) {
    if (time.is_special()) return false;
    try {
        (void)time.date().year();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string format(const ptime& time, const char* pattern) {
    if (!inCalendar(time)) return std::string();
    const boost::gregorian::date day = time.date();
    const time_duration clock = time.time_of_day();
    char text[64];
    std::snprintf(text, sizeof text, pattern, int(day.year()), int(day.month()), int(day.day()),
                  int(clock.hours()), int(clock.minutes()), int(clock.seconds()));
    return text;
}

void eraseFirst(std::string& text, char c) {
    const std::string::size_type at = text.find(c);
    if (at != std::string::npos) text.erase(at, 1);
}

}  // namespace

namespace DateTime {

ptime toDate(const std::string& xmlDateTime) {
    std::string text = xmlDateTime;
    // The two date separators; a "-" after them starts a negative offset.
    eraseFirst(text, '-');
    eraseFirst(text, '-');

    std::string offset;
    bool negative = false;
    if (!text.empty() && text.back() == 'Z') {
        text.pop_back();
    } else if (const std::string::size_type plus = text.find('+'); plus != std::string::npos) {
        offset = text.substr(plus + 1);
        text.erase(plus);
    } else if (const std::string::size_type minus = text.find('-'); minus != std::string::npos) {
        offset = text.substr(minus + 1);
        text.erase(minus);
        negative = true;
    }
    std::string basic;
    for (char c : text) {
        if (c != ':') basic += c;
    }

    ptime time = parseBasic(basic);
    if (time.is_special() || offset.empty()) return time;
    const time_duration shift = parseOffset(offset);
    time = negative ? time + shift : time - shift;
    return inCalendar(time) ? time : ptime(not_a_date_time);
}

std::string toString(const ptime& time) {
    return format(time, "%04d-%02d-%02d %02d:%02d:%02d UTC");
}

std::string toString(const std::string& xmlDateTime) {
    std::string text = xmlDateTime;
    const std::string::size_type t = text.find('T');
    if (t != std::string::npos) text[t] = ' ';
    const std::string::size_type z = text.find('Z');
    if (z != std::string::npos) text.replace(z, 1, " UTC");
    return text;
}

std::string toXmlDateTime(const ptime& time) {
    return format(time, "%04d-%02d-%02dT%02d:%02d:%02dZ");
}

}  // namespace DateTime

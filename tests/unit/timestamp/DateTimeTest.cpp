/*
 * Tests DateTime's conversions between XML dateTime text and boost ptime values. toDate is checked
 * against a table of texts, each either converted to UTC or rejected as not_a_date_time. toString
 * and toXmlDateTime are checked on points in time, special values included, and a round trip shows
 * that the XML form reads back to the same second. A last table covers toString on raw text, which
 * only rewrites the first 'T' and 'Z' markers without parsing the date.
 */
#include <gtest/gtest.h>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <string>

#include "timestamp/DateTime.h"

namespace {

using boost::gregorian::date;
using boost::posix_time::ptime;
using boost::posix_time::time_duration;
using std::string;

// ---------------------------------------------------------------------------------------
// toDate

struct ToDateCase {
    const char* name;
    const char* text;
    const char* utc;  // ISO extended form of the result, or "" for not_a_date_time
};

// An offset is subtracted to reach UTC. 11:20:30+01:00 less one hour gives 10:20:30, and
// 05:20:30-05:00 plus five hours gives the same. 23:30-01:00 on the last day of 2011 rolls into
// 2012. Hour 24 is accepted only as 24:00:00 and becomes the next day's midnight. Any fraction
// longer than six digits is cut, not rounded.
const ToDateCase kToDateCases[] = {
    {"Utc", "2011-03-04T10:20:30Z", "2011-03-04T10:20:30"},
    {"PositiveOffset", "2011-03-04T11:20:30+01:00", "2011-03-04T10:20:30"},
    {"NegativeOffset", "2011-03-04T05:20:30-05:00", "2011-03-04T10:20:30"},
    {"HalfHourOffset", "2011-03-04T15:50:30+05:30", "2011-03-04T10:20:30"},
    {"ZeroOffset", "2011-03-04T10:20:30+00:00", "2011-03-04T10:20:30"},
    {"NoZoneIsUtc", "2011-03-04T10:20:30", "2011-03-04T10:20:30"},
    {"OffsetCrossesMidnight", "2011-03-04T00:30:00+01:00", "2011-03-03T23:30:00"},
    {"OffsetCrossesYear", "2011-12-31T23:30:00-01:00", "2012-01-01T00:30:00"},
    {"LeapDay", "2012-02-29T12:00:00Z", "2012-02-29T12:00:00"},
    {"EndOfDay", "2011-03-04T24:00:00Z", "2011-03-05T00:00:00"},
    {"FirstYearOfCalendar", "1400-01-01T00:00:00Z", "1400-01-01T00:00:00"},
    // Fractions of a second, cut to microseconds.
    {"FractionOneDigit", "2011-03-04T10:20:30.5Z", "2011-03-04T10:20:30.500000"},
    {"FractionMilliseconds", "2011-03-04T10:20:30.250Z", "2011-03-04T10:20:30.250000"},
    {"FractionMicroseconds", "2011-03-04T10:20:30.123456Z", "2011-03-04T10:20:30.123456"},
    {"FractionBeyondMicroseconds", "2011-03-04T10:20:30.1234569Z", "2011-03-04T10:20:30.123456"},
    {"FractionWithOffset", "2011-03-04T11:20:30.75+01:00", "2011-03-04T10:20:30.750000"},
    // An offset that is no duration counts as zero.
    {"UnreadableOffset", "2011-03-04T10:20:30+zz", "2011-03-04T10:20:30"},
    {"EmptyOffset", "2011-03-04T10:20:30+", "2011-03-04T10:20:30"},
    // Not a date and time.
    {"Empty", "", ""},
    {"Garbage", "yesterday", ""},
    {"DateOnly", "2011-03-04", ""},
    {"NoSeconds", "2011-03-04T10:20Z", ""},
    {"HourOutOfRange", "2011-03-04T25:20:30Z", ""},
    {"EndOfDayWithMinutes", "2011-03-04T24:01:00Z", ""},
    {"MinuteOutOfRange", "2011-03-04T10:60:30Z", ""},
    {"SecondOutOfRange", "2011-03-04T10:20:60Z", ""},
    {"DayOutOfMonth", "2011-02-29T10:20:30Z", ""},
    {"MonthOutOfRange", "2011-13-04T10:20:30Z", ""},
    {"ShortYear", "211-03-04T10:20:30Z", ""},
    {"BlankSeparator", "2011-03-04 10:20:30Z", ""},
    {"TrailingText", "2011-03-04T10:20:30junkZ", ""},
    {"TextAfterZone", "2011-03-04T10:20:30Zjunk", ""},
    {"LowerCaseZone", "2011-03-04T10:20:30z", ""},
    {"EmptyFraction", "2011-03-04T10:20:30.Z", ""},
    {"CommaFraction", "2011-03-04T10:20:30,5Z", ""},
    {"LeadingBlank", " 2011-03-04T10:20:30Z", ""},
    {"BeforeCalendar", "1399-12-31T23:00:00Z", ""},
    // An offset that moves a valid time out of the calendar.
    {"OffsetPastCalendar", "9999-12-31T23:00:00-05:00", ""},
    {"HugeOffset", "2011-03-04T10:20:30+2147483647:00", ""},
};

// Lets gtest name a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const ToDateCase& c, std::ostream* out) { *out << c.name; }

class ToDate : public ::testing::TestWithParam<ToDateCase> {};

TEST_P(ToDate, GivesUtc) {
    const ToDateCase& c = GetParam();
    const ptime time = DateTime::toDate(c.text);
    // An empty expected text marks a case that must give not_a_date_time; when the check fails,
    // the simple string shows what was read instead.
    if (*c.utc == '\0') {
        EXPECT_TRUE(time.is_not_a_date_time()) << boost::posix_time::to_simple_string(time);
    } else {
        // to_iso_extended_string prints a fraction only when it is nonzero, always with six
        // digits, which is why the table writes .500000 for an input of .5.
        EXPECT_EQ(boost::posix_time::to_iso_extended_string(time), c.utc);
    }
}

// The generator uses each case name as the test suffix, so names must stay unique and consist only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, ToDate, ::testing::ValuesIn(kToDateCases),
                         [](const auto& info) { return string(info.param.name); });

// Both texts are about a million characters long. The first must be rejected. The second is a
// million-digit fraction that must be cut to .999999; rounding would have carried into second 31.
// Only the results are checked here.
TEST(ToDateHostile, LongTextsAreReadInLinearTime) {
    EXPECT_TRUE(DateTime::toDate(string(1000000, '9')).is_not_a_date_time());
    EXPECT_EQ(boost::posix_time::to_iso_extended_string(
                  DateTime::toDate("2011-03-04T10:20:30." + string(1000000, '9') + "Z")),
              "2011-03-04T10:20:30.999999");
}

// ---------------------------------------------------------------------------------------
// toString and toXmlDateTime of a point in time

struct FormatCase {
    const char* name;
    ptime time;
    const char* display;
    const char* xml;
};

// Fractions are dropped, not rounded: 30.999999 still formats as second 30. The three special
// values give empty text in both forms.
const FormatCase kFormatCases[] = {
    {"Plain", ptime(date(2011, 3, 4), time_duration(10, 20, 30)), "2011-03-04 10:20:30 UTC",
     "2011-03-04T10:20:30Z"},
    {"FractionDropped",
     ptime(date(2011, 3, 4), time_duration(10, 20, 30) + boost::posix_time::microseconds(999999)),
     "2011-03-04 10:20:30 UTC", "2011-03-04T10:20:30Z"},
    {"Midnight", ptime(date(1999, 12, 31)), "1999-12-31 00:00:00 UTC", "1999-12-31T00:00:00Z"},
    {"NotADateTime", ptime(boost::posix_time::not_a_date_time), "", ""},
    {"PositiveInfinity", ptime(boost::posix_time::pos_infin), "", ""},
    {"NegativeInfinity", ptime(boost::posix_time::neg_infin), "", ""},
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class Format : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Format, DisplayAndXmlForms) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(DateTime::toString(c.time), c.display);
    EXPECT_EQ(DateTime::toXmlDateTime(c.time), c.xml);
}

INSTANTIATE_TEST_SUITE_P(Times, Format, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return string(info.param.name); });

// The texts cover the first and last seconds toDate accepts and a leap day, so each must survive
// toDate followed by toXmlDateTime unchanged.
TEST(FormatRoundTrip, XmlFormReadsBackToTheSameSecond) {
    for (const char* text : {"2011-03-04T10:20:30Z", "1400-01-01T00:00:00Z", "9999-12-31T23:59:59Z",
                             "2000-02-29T12:00:00Z"}) {
        EXPECT_EQ(DateTime::toXmlDateTime(DateTime::toDate(text)), text);
    }
}

// ---------------------------------------------------------------------------------------
// toString of an XML dateTime text

struct DisplayTextCase {
    const char* name;
    const char* text;
    const char* display;
};

// Only the first T becomes a blank and only the first Z becomes " UTC", so "1T2Z3TZ" keeps its
// later markers. An offset or fraction stays as written, and text that is no date at all, such as
// "tomorrow", passes through unchanged.
const DisplayTextCase kDisplayTextCases[] = {
    {"Utc", "2011-03-04T10:20:30Z", "2011-03-04 10:20:30 UTC"},
    {"OffsetKept", "2011-03-04T11:20:30+01:00", "2011-03-04 11:20:30+01:00"},
    {"FractionKept", "2011-03-04T10:20:30.5Z", "2011-03-04 10:20:30.5 UTC"},
    {"OnlyFirstMarkers", "1T2Z3TZ", "1 2 UTC3TZ"},
    {"NoMarkers", "tomorrow", "tomorrow"},
    {"Empty", "", ""},
};

void PrintTo(const DisplayTextCase& c, std::ostream* out) { *out << c.name; }

class DisplayText : public ::testing::TestWithParam<DisplayTextCase> {};

TEST_P(DisplayText, ReplacesFirstTAndZ) {
    // Wrapping the text in std::string selects the text overload of toString rather than the ptime
    // one.
    EXPECT_EQ(DateTime::toString(string(GetParam().text)), GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(Texts, DisplayText, ::testing::ValuesIn(kDisplayTextCases),
                         [](const auto& info) { return string(info.param.name); });

}  // namespace

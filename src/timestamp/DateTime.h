#pragma once

// Conversions between the XML Schema dateTime texts of timestamp messages, UTC points in
// time with microsecond resolution, and the display form of results. Pure; any thread;
// nothing throws but std::bad_alloc.

#include <boost/date_time/posix_time/ptime.hpp>
#include <string>

namespace DateTime {

// The UTC time of an XML Schema dateTime such as "2011-03-04T10:20:30Z",
// "2011-03-04T11:20:30.25+01:00" or "2011-03-04T05:20:30-05:00". A text without a zone is
// taken as UTC. Fractions of a second beyond microseconds are cut. An offset that is not
// a colon-delimited duration counts as zero. Anything else that is not a valid date and
// time of day (hour 24 only as 24:00:00), or whose UTC time falls outside the years
// 1400 to 9999, gives not_a_date_time.
boost::posix_time::ptime toDate(const std::string& xmlDateTime);

// "2011-03-04 10:20:30 UTC" (fractions dropped); "" for a special value.
std::string toString(const boost::posix_time::ptime& time);

// `xmlDateTime` with its first "T" replaced by a blank and its first "Z" by " UTC";
// nothing else changes (an offset form keeps its offset).
std::string toString(const std::string& xmlDateTime);

// "2011-03-04T10:20:30Z" (fractions dropped); "" for a special value.
std::string toXmlDateTime(const boost::posix_time::ptime& time);

}  // namespace DateTime

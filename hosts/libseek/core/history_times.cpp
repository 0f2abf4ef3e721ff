/*
 * Converts between seconds since 1970 and UTC date text by its own arithmetic, so the local time
 * zone plays no part. Both directions go through day numbers: UtcTimeText splits off the days and
 * has CivilFromDays name the date, while ParseUtcTime gets the days from DaysFromCivil and
 * converts them back to catch dates that do not exist.
 */
#include "hosts/libseek/core/history_times.h"

#include <cstdio>

namespace libseek {
namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March so that a leap day falls at the end; January and February belong
  // to the year before.
  year -= month <= 2 ? 1 : 0;
  // Division truncates towards zero, so negative years are shifted first to round down: year -1
  // gives era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 1970-01-01 the shifted year is 1969, era 4, day_of_era 135080: 584388 + 135080 - 719468 =
  // 0.
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

void CivilFromDays(std::int64_t days, std::int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  *day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  *month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  *year = static_cast<std::int64_t>(year_of_era) + era * 400 + (*month <= 2 ? 1 : 0);
}

// The digits at text[at, at + count), or nothing.
std::optional<unsigned> Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

}  // namespace

std::string UtcTimeText(std::int64_t seconds_since_1970) {
  std::int64_t days = seconds_since_1970 / 86400;
  std::int64_t seconds = seconds_since_1970 % 86400;
  // Times before 1970 leave a negative remainder: -1 becomes day -1 and second 86399, printed as
  // 1969-12-31 23:59:59.
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, &year, &month, &day);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(year), month, day,
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
  return text;
}

std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
  const std::optional<unsigned> year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  // A day that was read proves at least ten characters, so text[4] and text[7] are in range.
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (*year < 1970 || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  unsigned hour = 0, minute = 0, second = 0;
  if (text.size() > 10) {
    const std::optional<unsigned> h = Digits(text, 11, 2), m = Digits(text, 14, 2);
    if ((text[10] != ' ' && text[10] != 'T') || !h || !m || text[13] != ':' || *h > 23 || *m > 59) return std::nullopt;
    hour = *h;
    minute = *m;
    if (text.size() > 16) {
      const std::optional<unsigned> s = Digits(text, 17, 2);
      if (text.size() != 19 || text[16] != ':' || !s || *s > 59) return std::nullopt;
      second = *s;
    }
  }
  if (text.size() != 10 && text.size() != 16 && text.size() != 19) return std::nullopt;
  const std::int64_t days = DaysFromCivil(*year, *month, *day);
  std::int64_t check_year = 0;
  unsigned check_month = 0, check_day = 0;
  CivilFromDays(days, &check_year, &check_month, &check_day);
  // A day past the month's end rolls over: 2023-02-29 comes back as 1 March and is refused.
  if (check_month != *month || check_day != *day) return std::nullopt;  // 31 April, say
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace libseek

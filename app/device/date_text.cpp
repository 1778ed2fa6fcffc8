/*
 * Turns a time point into local-time text in two fixed layouts, one for the flash version
 * information and one for the older-backup question. Both public functions break the time into
 * fields through the same local-time helper and share one clock format, so they differ only in the
 * date part. Month names come from a fixed English table, whatever the system's locale.
 */
#include "date_text.h"

#include <ctime>

namespace qv {

namespace {

const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

std::tm LocalTime(std::chrono::system_clock::time_point t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  // localtime_r fills the caller's own struct, so concurrent calls do not share a buffer as they
  // would with localtime.
  localtime_r(&tt, &tm);
  return tm;
}

std::string TwoDigits(int v) {
  return (v < 10 ? "0" : "") + std::to_string(v);
}

std::string ClockText(const std::tm& tm) {
  return TwoDigits(tm.tm_hour) + ":" + TwoDigits(tm.tm_min) + ":" + TwoDigits(tm.tm_sec);
}

}  // namespace

std::string FlashDateText(std::chrono::system_clock::time_point t) {
  const std::tm tm = LocalTime(t);
  return std::to_string(tm.tm_mday) + " " + std::string(kMonthNames[tm.tm_mon]).substr(0, 3) + " " +
         std::to_string(tm.tm_year + 1900) + ", " + ClockText(tm);
}

std::string BackupDateText(std::chrono::system_clock::time_point t) {
  const std::tm tm = LocalTime(t);
  // tm_mon counts from 0, which matches the table, while tm_year counts from 1900: 109 gives 2009.
  return std::string(kMonthNames[tm.tm_mon]) + " " + TwoDigits(tm.tm_mday) + "," +
         std::to_string(tm.tm_year + 1900) + " at " + ClockText(tm);
}

}  // namespace qv

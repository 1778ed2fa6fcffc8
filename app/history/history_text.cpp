/*
 * Turns attempt records into JSON or CSV text and converts times to one fixed UTC form. The append
 * functions add to the caller's string without clearing it, so many records can be written into
 * one buffer. A date typed by a user is parsed into calendar parts, turned into seconds and passed
 * through HistoryTimeText, so both sources give texts of the same shape.
 */
#include "history_text.h"

#include <cstdio>
#include <ctime>

#include "utf8_text.h"

namespace qv {

namespace {

// A quote in the text also sets quote, so the doubling below happens only inside a quoted field:
// a"b becomes "a""b".
void AppendCsvField(const std::string& text, std::string& out) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos;
  if (quote) out += '"';
  for (const char ch : text) {
    if (ch == '"') out += '"';
    AppendLatin1AsUtf8(static_cast<unsigned char>(ch), out);
  }
  if (quote) out += '"';
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace

std::string HistoryTimeText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = time_point_cast<milliseconds>(time).time_since_epoch().count();
  // Rounds down for times before 1970, which keeps the milliseconds within 0 to 999: -1 ms gives
  // second -1 and 999 ms, where plain division would give second 0 and -1 ms.
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms - static_cast<long long>(seconds) * 1000));
  return text;
}

bool HistoryTimeFromDate(const std::string& date, std::string& timeText) {
  std::tm parts{};
  int consumed = 0;
  char separator = 0, zone = 0;
  // %n stores the characters read so far and is not counted as a field. "2024-05-01" gives 3
  // fields and 10 consumed, "2024-05-01T08:30" gives 6 and 16. A count of 4 or 5 means that no
  // full time follows the date, so "2024-05-01Z" is refused.
  const int fields =
      std::sscanf(date.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n", &parts.tm_year, &parts.tm_mon,
                  &parts.tm_mday, &consumed, &separator, &parts.tm_hour, &parts.tm_min, &consumed);
  if (fields != 3 && fields != 6) return false;
  if (fields == 6 && separator != 'T' && separator != ' ') return false;
  size_t at = static_cast<size_t>(consumed);
  if (fields == 6 && at < date.size() && date[at] == ':') {
    int read = 0;
    if (std::sscanf(date.c_str() + at, ":%2d%n", &parts.tm_sec, &read) != 1) return false;
    at += static_cast<size_t>(read);
  }
  const bool utc = at < date.size() && date[at] == 'Z';
  if (utc) zone = 'Z', ++at;
  if (at != date.size()) return false;
  if (parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31 ||
      parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 60) {
    return false;
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  // Lets mktime work out whether daylight saving time applies at that local time.
  parts.tm_isdst = -1;
  const std::time_t seconds = zone == 'Z' ? timegm(&parts) : std::mktime(&parts);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  timeText = HistoryTimeText(std::chrono::system_clock::from_time_t(seconds));
  return true;
}

void AppendAttemptJson(const AttemptRecord& r, std::string& out) {
  bool first = true;
  // The first key opens the object and later ones add the comma, so each value must be written
  // right after its key.
  auto key = [&](const char* name) {
    out += first ? "{\"" : ",\"";
    first = false;
    out += name;
    out += "\":";
  };
  auto text = [&](const char* name, const std::string& value) {
    key(name);
    AppendJsonString(value, out);
  };
  text("time", r.startTime);
  text("station", r.station);
  text("user", r.user);
  text("model", r.model);
  text("serialNumber", r.serialNumber);
  text("unitId", r.unitId);
  text("port", r.port);
  text("fromRelease", r.fromRelease);
  text("toRelease", r.toRelease);
  key("status");
  out += std::to_string(r.status);
  text("statusMessage", r.statusMessage);
  key("errors");
  out += '[';
  for (size_t i = 0; i < r.errors.size(); ++i) {
    if (i > 0) out += ',';
    AppendJsonString(r.errors[i], out);
  }
  out += ']';
  text("calibrationBefore", r.calibrationBefore);
  text("calibrationAfter", r.calibrationAfter);
  text("endTime", r.endTime);
  text("idCode", r.idCode);
  text("fromVersion", r.fromVersion);
  text("toVersion", r.toVersion);
  text("id", r.id);
  out += '}';
}

std::string AttemptCsvHeader() {
  return "time,station,user,model,serialNumber,unitId,port,fromRelease,toRelease,status,"
         "statusMessage,errors,calibrationBefore,calibrationAfter,endTime,idCode,fromVersion,"
         "toVersion,id\r\n";
}

void AppendAttemptCsv(const AttemptRecord& r, std::string& out) {
  const std::string status = std::to_string(r.status);
  const std::string errors = JoinLines(r.errors);
  bool first = true;
  // The order here must match AttemptCsvHeader, or values land under the wrong column. The list
  // holds pointers, so status and errors are built as named strings that outlive the loop.
  for (const std::string* field :
       {&r.startTime, &r.station, &r.user, &r.model, &r.serialNumber, &r.unitId, &r.port,
        &r.fromRelease, &r.toRelease, &status, &r.statusMessage, &errors, &r.calibrationBefore,
        &r.calibrationAfter, &r.endTime, &r.idCode, &r.fromVersion, &r.toVersion, &r.id}) {
    if (!first) out += ',';
    first = false;
    AppendCsvField(*field, out);
  }
  out += "\r\n";
}

}  // namespace qv

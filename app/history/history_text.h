// The update history as text: its time texts, and each attempt as a JSON object or a CSV row
// (field names alike in both: time, station, user, model, serialNumber, unitId, port,
// fromRelease, toRelease, status, statusMessage, errors, calibrationBefore, calibrationAfter,
// then endTime, idCode, fromVersion, toVersion, id).
#pragma once

#include <chrono>
#include <string>

#include "history_record.h"

namespace qv {

// "yyyy-mm-ddThh:mm:ss.zzzZ" in UTC.
std::string HistoryTimeText(std::chrono::system_clock::time_point time);
// A date as a user writes it ("2024-05-01", "2024-05-01T08:30", "2024-05-01 08:30:15" in local
// time; with a final "Z" in UTC) as a history time text; false when it is none of these.
bool HistoryTimeFromDate(const std::string& date, std::string& timeText);

// One object on one line, 8-bit text as UTF-8.
void AppendAttemptJson(const AttemptRecord& record, std::string& out);
// The header row and one row per attempt, fields quoted where needed, CR LF line ends; the
// problems of an attempt in one field, one per line.
std::string AttemptCsvHeader();
void AppendAttemptCsv(const AttemptRecord& record, std::string& out);

}  // namespace qv

/*
 * Keeps error instances in the order they were recorded and addresses them in two ways. Code that
 * logs an error keeps the reference number from the insert and adds messages by it, while displays
 * walk positions from 1. positionOf translates the first into the second. Each change is made
 * before Changed is raised, so an observer reads the new state.
 */
#include "error_log.h"

#include <cstdio>
#include <ctime>

namespace qv {

int32_t ErrorLog::A_InsertErrorInstance(const std::string& title, LogTime time) {
  const int32_t reference = nextReference_++;
  instances_.push_back({reference, title, time, {}});
  // The new instance is the last one, so the count is also its position.
  Changed(Change::Inserted, prop_NumErrors());
  return reference;
}

// Has to search, because references do not follow positions after a clear: two inserts, a clear
// and another insert leave reference 2 at position 1. Returns 0 when nothing matches.
int32_t ErrorLog::positionOf(int32_t referenceNumber) const {
  for (size_t i = 0; i < instances_.size(); ++i) {
    if (instances_[i].reference == referenceNumber) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

int32_t ErrorLog::ReferenceNumberAt(int32_t position) const {
  // -1 marks a bad position, since 0 is a valid reference.
  if (position < 1 || position > prop_NumErrors()) return -1;
  return instances_[static_cast<size_t>(position - 1)].reference;
}

void ErrorLog::A_AddErrorToInstance(int32_t referenceNumber, const std::string& message) {
  const int32_t position = positionOf(referenceNumber);
  if (position == 0) return;
  instances_[static_cast<size_t>(position - 1)].messages.push_back(message);
  Changed(Change::MessageAdded, position);
}

void ErrorLog::A_SelectErrorInstance(int32_t referenceNumber) {
  if (const int32_t position = positionOf(referenceNumber); position != 0) SelectPosition(position);
}

void ErrorLog::SelectPosition(int32_t position) {
  selected_ = position;
  Changed(Change::Selected, position);
}

std::string ErrorLog::A_GetErrorInfo(int32_t position, LogTime& time, int32_t& numMessages) const {
  if (position < 1 || position > prop_NumErrors()) return "";
  const Instance& instance = instances_[static_cast<size_t>(position - 1)];
  time = instance.time;
  numMessages = static_cast<int32_t>(instance.messages.size());
  return instance.title;
}

std::string ErrorLog::A_GetErrorMsgs(int32_t position, int32_t messagePosition) const {
  if (position < 1 || position > prop_NumErrors()) return "";
  const auto& messages = instances_[static_cast<size_t>(position - 1)].messages;
  if (messagePosition < 1 || messagePosition > static_cast<int32_t>(messages.size())) return "";
  return messages[static_cast<size_t>(messagePosition - 1)];
}

// The numbering is not reset, so a reference kept from before the clear matches no later instance.
void ErrorLog::A_ClearErrors() {
  instances_.clear();
  Changed(Change::Cleared, 0);
}

std::string LogDateText(LogTime time) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  // localtime_r fills the caller's own structure, so concurrent calls do not share a result.
  localtime_r(&t, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%s-%02d-%04d %02d:%02d:%02d", kMonths[local.tm_mon % 12],
                local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string ErrorsFileText(const ErrorLog& log) {
  std::string text;
  for (int32_t i = 1; i <= log.prop_NumErrors(); ++i) {
    LogTime time{};
    int32_t count = 0;
    const std::string title = log.A_GetErrorInfo(i, time, count);
    // An instance without a title is left out together with its messages.
    if (title.empty()) continue;
    text += LogDateText(time) + " - " + title + "\r\n";
    for (int32_t m = 1; m <= count; ++m) text += "\t" + log.A_GetErrorMsgs(i, m) + "\r\n";
  }
  return text;
}

}  // namespace qv

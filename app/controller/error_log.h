// The error log of one run: error instances, each a title, the time it was recorded and its
// messages. The error log window shows it; errors.txt is written from it at shut-down.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "observers.h"

namespace qv {

using LogTime = std::chrono::system_clock::time_point;

class ErrorLog {
 public:
  enum class Change { Inserted, MessageAdded, Selected, Cleared };

  // Appends an instance without messages; returns its reference number (0 for the first of
  // the log's life, counting on across A_ClearErrors).
  int32_t A_InsertErrorInstance(const std::string& title, LogTime time);
  // A reference number that no instance has adds nothing.
  void A_AddErrorToInstance(int32_t referenceNumber, const std::string& message);
  // A reference number that no instance has selects nothing.
  void A_SelectErrorInstance(int32_t referenceNumber);
  // Selects by position (1..n); the window does this when the user clicks a panel.
  void SelectPosition(int32_t position);
  int32_t prop_NumErrors() const { return static_cast<int32_t>(instances_.size()); }
  // Title of the instance at position 1..n; outside, "" and the out-values untouched.
  std::string A_GetErrorInfo(int32_t position, LogTime& time, int32_t& numMessages) const;
  // "" outside 1..n or outside the instance's 1..m messages.
  std::string A_GetErrorMsgs(int32_t position, int32_t messagePosition) const;
  void A_ClearErrors();
  // Position of the selected instance; 1 when the log is created.
  int32_t prop_SelectedPosition() const { return selected_; }
  int32_t ReferenceNumberAt(int32_t position) const;

  // Raised after every change with its kind and the position it concerns (0 for Cleared).
  Observers<Change, int32_t> Changed;

 private:
  struct Instance {
    int32_t reference;
    std::string title;
    LogTime time;
    std::vector<std::string> messages;
  };
  int32_t positionOf(int32_t referenceNumber) const;

  std::vector<Instance> instances_;
  int32_t nextReference_ = 0;
  int32_t selected_ = 1;
};

// "mmm-dd-yyyy hh:mm:ss" in local time, as errors.txt and the setup file lists write a time.
std::string LogDateText(LogTime time);
// The text of errors.txt: per titled instance a header line and one TAB line per message, CR LF.
std::string ErrorsFileText(const ErrorLog& log);

}  // namespace qv

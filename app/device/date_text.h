// The two ways the device classes write a time.
#pragma once

#include <chrono>
#include <string>

namespace qv {

// "d mmm yyyy, hh:mm:ss" (5 Mar 2009, 14:03:07), as the flash version information carries it.
std::string FlashDateText(std::chrono::system_clock::time_point t);
// "mmmm dd,yyyy at hh:mm:ss" (March 05,2009 at 14:03:07), as the older-backup question shows it.
std::string BackupDateText(std::chrono::system_clock::time_point t);

}  // namespace qv

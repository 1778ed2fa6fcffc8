// Pure readers of the instruments' answers and of the names the device classes interpret.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The trimmed text between the first `open` and the first `close`; false when either is missing
// or close stands before open.
bool EnclosedText(std::string_view answer, char open, char close, std::string& text);
// The text between double quotes that begin and end the answer (at least two characters).
bool QuotedText(std::string_view answer, std::string& text);
// Exactly four decimal digits: a bootloader revision.
bool IsValidIDCode(std::string_view text);
// The version an application file name carries after the model prefix: "3310R102A.X" gives
// "1.02A"; any other shape gives "?.??".
std::string VersionFromAppFileName(std::string_view name, std::string_view prefix);
// Whether the upgrade settings text holds the line "UseBackupUPD".
bool HasUseBackupOption(std::string_view settings);

}  // namespace qv

// The finalization script a firmware version runs on the unit after its flash is rewritten.
#include "com_generic.h"
#include "device_common.h"
#include "firm_version.h"
#include "number.h"
#include "text.h"
#include "timing.h"

namespace qv {

namespace {

constexpr int32_t kDefaultProcessor = 1;
constexpr int32_t kDefaultProgramTimeoutMs = 5000;
constexpr int32_t kFirstErrorState = 5;

}  // namespace

// Runs the script line by line, with fields separated by percent signs: "WAIT%500" pauses for 500
// ms, and "COMMAND%CLF0%OK" sends CLF0 and expects OK. Statement words match in any letter case.
// The first failing PROG or COMMAND ends the script.
bool clsQVDeviceCommon::RunFinalization(const clsSetupDat1& setup, std::string& error) {
  const std::string& script = setup.prop_Finalization();
  if (script.empty()) return true;
  const std::vector<std::string> lines = Split(script, kCrLf);
  const size_t last = lines.size() - 1;
  std::string operation;
  for (size_t i = 0; i <= last; ++i) {
    // A single line would make the divisor zero, so it reports 0. With five lines, last is 4 and
    // the third line reports 50 percent.
    const double percent = last == 0 ? 0 : 100.0 * static_cast<double>(i) / last;
    Report("Finalizing setup", operation, progress_.OverallPercent(percent));
    const std::string& line = lines[i];
    const std::vector<std::string> fields = Split(line, "%");
    // Lines without a percent sign, blank ones included, are skipped without a warning, even where
    // the profile warns about unknown statements.
    if (fields.size() < 2) continue;
    const std::string word = TrimSpaces(fields[0]);
    if (EqualsNoCase(word, "DISPLAY")) {
      // The text is shown from the next line's report onward, because this line's report has
      // already gone out.
      operation = fields[1];
    } else if (EqualsNoCase(word, "PROG")) {
      if (!RunProgram(fields, error)) return false;
    } else if (EqualsNoCase(word, "WAIT")) {
      A_DelayYielding(clock(), LeadingInt32(TrimSpaces(fields[1])));
    } else if (EqualsNoCase(word, "COMMAND")) {
      const std::string expected = fields.size() >= 3 ? TrimSpaces(fields[2]) : "";
      std::string answer, reason;
      if (!Send(TrimSpaces(fields[1]), answer, reason, expected)) {
        error = "Error executing COMMAND statement during finalization - " + reason;
        return false;
      }
    } else if (profile_.warnsUnknownStatement) {
      AddWarning("The FINALIZE script line " + line + " is not understood");
    }
  }
  progress_.stepsDone += 1;
  return true;
}

// Starts a program and polls until it finishes. "PROG%12%2%8000" sends PS1F12, then repeats ?VN203
// for up to 8000 ms; without the last two fields, processor 1 and 5000 ms apply.
bool clsQVDeviceCommon::RunProgram(const std::vector<std::string>& fields, std::string& error) {
  const std::string program = TrimSpaces(fields[1]);
  const int32_t processor =
      fields.size() >= 3 ? LeadingInt32(TrimSpaces(fields[2])) : kDefaultProcessor;
  const int32_t timeoutMs =
      fields.size() >= 4 ? LeadingInt32(TrimSpaces(fields[3])) : kDefaultProgramTimeoutMs;
  const std::string p = std::to_string(processor);
  std::string answer, reason;
  if (!Send("PS1F" + program, answer, reason, "OK")) {
    error = "Error executing PROG statement during finalization - " + reason;
    return false;
  }
  double start = 0;
  A_StartTimer(clock(), start);
  // The limit is checked only between polls, so a slow answer can run past it. A limit of zero or
  // less gives the timeout error without a single poll.
  while (A_ElapsedMs(clock(), start) < timeoutMs) {
    if (!Send("?VN" + p + "03", answer, reason)) {
      error = "Error polling VTP " + p + " during finalization - " + reason;
      return false;
    }
    const int32_t state = LeadingInt32(answer);
    if (state == 0) return true;
    // State 0 means finished and 5 or above is an error; other values mean the program is still
    // running, and the loop asks again.
    if (state >= kFirstErrorState) {
      error = "VTP " + p + " encountered error " + std::to_string(state) + " during finalization";
      return false;
    }
  }
  error = "Timeout while waiting for VTP " + p + " to complete program " + program +
          " during finalization";
  return false;
}

}  // namespace qv

// The form in which device conversations are fuzzed and seeded: a model byte (1 QV-3310, 2
// QV-4480, 3 QV-3360, any other byte taken modulo 3), then the unit's answers to the host's
// commands in order, separated by zero bytes (a unit never sends one that counts: the channel
// drops them). The k-th answer reaches the host just after its k-th command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fuzz {

struct AnswerScript {
  int32_t deviceType = 1;
  std::vector<std::string> answers;
};

inline AnswerScript ParseAnswerScript(std::string_view bytes) {
  AnswerScript script;
  if (bytes.empty()) return script;
  script.deviceType = 1 + static_cast<uint8_t>(bytes[0]) % 3;
  std::string_view rest = bytes.substr(1);
  while (true) {
    const size_t zero = rest.find('\0');
    script.answers.emplace_back(rest.substr(0, zero));
    if (zero == std::string_view::npos) break;
    rest.remove_prefix(zero + 1);
  }
  return script;
}

inline std::string FormatAnswerScript(const AnswerScript& script) {
  std::string bytes(1, static_cast<char>(script.deviceType - 1));
  for (size_t i = 0; i < script.answers.size(); ++i) {
    if (i > 0) bytes += '\0';
    bytes += script.answers[i];
  }
  return bytes;
}

}  // namespace qv::fuzz

/*
 * Turns the program's arguments into one call of a command's run function. RunCommandLine answers
 * general help itself, otherwise FindCommand picks the entry and counts the words of its name, and
 * RunCommand parses what follows those words before running it. The usage text is more than help:
 * KnownOptions reads the accepted options out of it, so editing a usage line changes what the
 * parser takes. Whether an option takes a value is decided by valueOptions alone.
 */
#include "command_line.h"

#include <algorithm>
#include <iostream>

#include "shown_text.h"
#include "text.h"

namespace qv::cli {

// The fallback stands in only for an option that was not given: "--baud=" yields an empty string,
// not the fallback. For a repeated option this is the last value.
std::string CliArgs::value(const std::string& option, const std::string& fallback) const {
  auto it = options.find(option);
  return it == options.end() ? fallback : it->second;
}

std::vector<std::string> CliArgs::values(const std::string& option) const {
  std::vector<std::string> all;
  for (const auto& [name, v] : given) {
    if (name == option) all.push_back(v);
  }
  return all;
}

namespace {

bool IsOptionChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Levenshtein distance computed in a single row: after round i, row[j] is the cost of turning the
// first i characters of a into the first j of b. "--yse" against "--yes" gives 2, as a swap counts
// as two changes.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs it as its diagonal.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

void PrintOverview(const std::vector<CliCommand>& commands) {
  std::cout << "usage: qvtool <command> [options]\n\ncommands:\n";
  for (const auto& c : commands) {
    std::cout << "  " << c.name << std::string(c.name.size() < 16 ? 16 - c.name.size() : 1, ' ')
              << c.summary << '\n';
  }
  std::cout << "\n'qvtool <command> --help' describes a command.\n";
}

// The commands whose names begin with the given words ("db" -> "db list", "db import", ...).
std::vector<const CliCommand*> GroupOf(const std::vector<CliCommand>& commands,
                                       const std::string& word) {
  std::vector<const CliCommand*> group;
  for (const auto& c : commands) {
    // The added space makes the match end at a whole word, so "d" does not find "db list".
    if (c.name.starts_with(word + " ")) group.push_back(&c);
  }
  return group;
}

}  // namespace

std::vector<std::string> KnownOptions(const CliCommand& command) {
  std::vector<std::string> known;
  const std::string& usage = command.usage;
  // An option's name ends at the first character that is not a lower-case letter, digit or hyphen:
  // "[--root DIR] [--public-key FILE]" yields --root and --public-key.
  for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < usage.size() && IsOptionChar(usage[end])) ++end;
    std::string option = usage.substr(at, end - at);
    if (option.size() > 2 && std::find(known.begin(), known.end(), option) == known.end()) {
      known.push_back(std::move(option));
    }
    // The loop's step adds 2, so the search resumes exactly at end.
    at = end - 2;
  }
  return known;
}

std::string NearestOption(const CliCommand& command, const std::string& option) {
  std::string nearest;
  // For "--yse", five characters, the limit is 3, so a distance of 2 is still suggested. On a tie
  // the option shown first in the usage wins.
  size_t best = option.size() / 2 + 1;  // further off than that is another word
  for (const auto& known : KnownOptions(command)) {
    if (const size_t d = EditDistance(option, known); d < best) {
      best = d;
      nearest = known;
    }
  }
  return nearest;
}

bool ParseArguments(const CliCommand& command, const std::vector<std::string>& args, size_t first,
                    CliArgs& parsed, std::string& problem) {
  const auto known = KnownOptions(command);
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The arguments are read from left to right, so an error before the help flag is reported
    // instead of the help.
    if (a == "--help" || a == "-h") {
      problem.clear();
      return false;
    }
    // Only two hyphens make an option; an argument such as "-5" is positional.
    if (!a.starts_with("--")) {
      parsed.positional.push_back(a);
      continue;
    }
    // Splits at the first '=' only: "--app=A.X=3" is the option --app with the value "A.X=3".
    // Without '=' the whole argument is the name.
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const bool takesValue =
        std::count(command.valueOptions.begin(), command.valueOptions.end(), name) > 0;
    if (std::find(known.begin(), known.end(), name) == known.end() && !takesValue) {
      const std::string nearest = NearestOption(command, name);
      problem =
          "unknown option " + name + (nearest.empty() ? "" : "; did you mean " + nearest + "?");
      return false;
    }
    std::string value;
    if (eq != std::string::npos) {
      if (!takesValue) {
        problem = "option " + name + " takes no value";
        return false;
      }
      // This form also allows an empty value or one that begins with "--", which the separate form
      // below refuses.
      value = a.substr(eq + 1);
    } else if (takesValue) {
      // An option in the place of the value means the value was left out.
      if (i + 1 >= args.size() || args[i + 1].starts_with("--")) {
        problem = "option " + name + " needs a value";
        return false;
      }
      value = args[++i];
    }
    // The map keeps the last value of a repeated option, while given keeps them all for values().
    parsed.options[name] = value;
    parsed.given.emplace_back(name, value);
  }
  return true;
}

int Fail(const std::string& message) {
  std::cerr << ShownLines(message);
  return kExitFailure;
}

int UsageError(const CliCommand& command, const std::string& message) {
  std::cerr << "qvtool " << command.name << ": " << message << "\n"
            << "usage: qvtool " << command.name << ' ' << command.usage << '\n';
  return kExitUsage;
}

const CliCommand* FindCommand(const std::vector<CliCommand>& commands,
                              const std::vector<std::string>& args, size_t& words) {
  const CliCommand* best = nullptr;
  for (const auto& c : commands) {
    auto names = qv::Split(c.name, " ");
    // The length check must come first, since std::equal reads as many arguments as the name has
    // words. words is read only once best is set, so the caller's initial value does not matter.
    if (names.size() > args.size() || (best && names.size() <= words)) continue;
    if (std::equal(names.begin(), names.end(), args.begin())) {
      best = &c;
      words = names.size();
    }
  }
  return best;
}

int RunCommand(const CliCommand& command, const std::vector<std::string>& args, size_t words) {
  CliArgs parsed;
  std::string problem;
  if (!ParseArguments(command, args, words, parsed, problem)) {
    // An empty problem is how ParseArguments signals help, so each of its errors must set a text.
    if (problem.empty()) {
      std::cout << "usage: qvtool " << command.name << ' ' << command.usage << "\n\n"
                << command.summary << '\n';
      return kExitOk;
    }
    return UsageError(command, problem);
  }
  return command.run(parsed);
}

int RunCommandLine(const std::vector<CliCommand>& commands, const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintOverview(commands);
    // No arguments at all prints the same overview as help but counts as a usage error.
    return args.empty() ? kExitUsage : kExitOk;
  }
  size_t words = 0;
  if (const CliCommand* command = FindCommand(commands, args, words)) {
    return RunCommand(*command, args, words);
  }
  // Reached when no full name matched, as with "db" alone or "db" and an unknown word. Help for
  // the group goes to stdout with exit code 0; otherwise the same usage lines follow an error on
  // stderr.
  const auto group = GroupOf(commands, args[0]);
  const bool help = args.size() > 1 && (args[1] == "--help" || args[1] == "-h");
  if (group.empty()) {
    std::cerr << "qvtool: unknown command '" << args[0] << "'\n";
    PrintOverview(commands);
    return kExitUsage;
  }
  std::ostream& out = help ? std::cout : std::cerr;
  if (!help) {
    out << "qvtool " << args[0] << ": "
        << (args.size() > 1 ? "unknown sub-command '" + args[1] + "'" : "a sub-command is needed")
        << "\n";
  }
  for (const CliCommand* c : group) {
    out << "usage: qvtool " << c->name << ' ' << c->usage << "\n  " << c->summary << '\n';
  }
  return help ? kExitOk : kExitUsage;
}

}  // namespace qv::cli

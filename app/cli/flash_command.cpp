// qvtool apf: flash files on disk (".apf" text form and ".x" object files) without a unit.
#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>
#include <iostream>

#include "cli.h"
#include "qvxxxx_flash2.h"
#include "shown_text.h"

namespace qv::cli {
namespace {

// apf compare: a file that cannot be read is neither equal nor different.
constexpr int kExitUnreadable = 3;

// Masks nothing: the value is printed as 32 unsigned bits, so 65536 becomes "0x10000", and the
// buffer has room for all eight digits.
std::string HexId(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

int RunShow(const CliArgs& args);
int RunFromObject(const CliArgs& args);
int RunCompare(const CliArgs& args);

const CliCommand kShow{"apf show",
                       "FILE.apf [--json]",
                       "Print the identifier and the items of a flash file in text form.",
                       {},
                       RunShow};
const CliCommand kFromObject{
    "apf from-x",
    "NUMBER TITLE FILE-TITLE OBJECT.x OUT.apf",
    "Turn an application object file into an application flash file (type 0x10000), as an "
    "upgrade loads it, and write it in text form.",
    {},
    RunFromObject};
const CliCommand kCompare{"apf compare",
                          "FILE.apf OTHER",
                          "Compare a flash file with another one in text form, or with the "
                          "program of an object file (a name containing \".x\"); exit 1 when "
                          "they differ, 3 when a file cannot be read.",
                          {},
                          RunCompare};

int RunShow(const CliArgs& args) {
  if (args.positional.size() != 1) return UsageError(kShow, "expected one FILE");
  cls_QVxxxxFlash2 flash;
  std::string error;
  int32_t type = 0, number = 0;
  if (!flash.LoadFileFromDisk(args.positional[0], error, type, number)) return Fail(error);
  struct Item {
    int32_t id, length, type, status;
    std::string data;
  };
  std::vector<Item> items;
  // The number of items collected so far is also the index of the next one. With three items,
  // indexes 0 to 2 succeed, index 3 fails and ends the loop. The same Item is refilled on each
  // round, and push_back stores a copy.
  for (Item i; flash.GetFileItem(static_cast<int32_t>(items.size()), i.id, i.length, i.type, i.data,
                                 i.status, error);) {
    items.push_back(i);
  }
  if (args.has("--json")) {
    QJsonArray list;
    for (const auto& i : items) {
      list.append(QJsonObject{
          {"id", i.id}, {"type", i.type}, {"length", i.length}, {"data", ToQString(i.data)}});
    }
    // The file type is written as hexadecimal text, the file number as a plain number.
    PrintJson(
        QJsonObject{{"fileType", ToQString(HexId(type))}, {"fileNumber", number}, {"items", list}});
    return kExitOk;
  }
  std::cout << "File " << HexId(type) << '/' << number << ", " << items.size() << " items\n";
  for (const auto& i : items) {
    std::cout << "  #" << i.id << "  type " << i.type << "  L=" << i.length << "  " << Shown(i.data)
              << '\n';
  }
  return kExitOk;
}

int RunFromObject(const CliArgs& args) {
  if (args.positional.size() != 5) return UsageError(kFromObject, "expected five arguments");
  const auto& a = args.positional;
  // The order of the tests keeps std::stoi from throwing: the text is not empty, has at most five
  // characters and holds digits only, so the value is at most 99999 and fits an int. Then "65535"
  // passes, "65536" is refused, and "-1" fails on its sign.
  if (a[0].empty() || a[0].size() > 5 ||
      a[0].find_first_not_of("0123456789") != std::string::npos || std::stoi(a[0]) > 0xFFFF) {
    return UsageError(kFromObject, "NUMBER must be a file number from 0 to 65535");
  }
  cls_QVxxxxFlash2 flash;
  std::string error;
  // The second call runs only when the first succeeded, so a failed load writes no output file.
  // Both report through the same error string.
  if (!flash.LoadAppFileFromDisk(std::stoi(a[0]), a[1], a[2], a[3], error) ||
      !flash.CopyFileToDisk(a[4], error)) {
    return Fail(error);
  }
  return kExitOk;
}

int RunCompare(const CliArgs& args) {
  if (args.positional.size() != 2) return UsageError(kCompare, "expected two files");
  cls_QVxxxxFlash2 flash;
  std::string message;
  int32_t type = 0, number = 0;
  if (!flash.LoadFileFromDisk(args.positional[0], message, type, number)) {
    // Called for its message alone. Its return value is dropped because an unreadable file has an
    // exit code of its own, 3, which scripts can tell from "different".
    Fail(message);
    return kExitUnreadable;
  }
  // The message has two uses: for Different it is the result and goes to stdout, for Unreadable it
  // is an error. Equal files print nothing.
  switch (flash.CompareWithDiskFile(args.positional[1], message)) {
    case cls_QVxxxxFlash2::CompareOutcome::Same:
      return kExitOk;
    case cls_QVxxxxFlash2::CompareOutcome::Different:
      std::cout << ShownLines(message);
      return kExitFailure;
    case cls_QVxxxxFlash2::CompareOutcome::Unreadable:
      Fail(message);
      return kExitUnreadable;
  }
  // Reached only if the outcome is none of the three values above, since each case returns.
  return kExitFailure;
}

}  // namespace

// The order here is the order in which the commands enter the caller's list.
void RegisterFlashCommands(std::vector<CliCommand>& commands) {
  commands.push_back(kShow);
  commands.push_back(kFromObject);
  commands.push_back(kCompare);
}

}  // namespace qv::cli

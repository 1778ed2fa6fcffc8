// qvtool build: the version builder without its window, for release scripts.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app_folders.h"
#include "builder_rules.h"
#include "cli.h"
#include "number.h"
#include "shown_text.h"
#include "text.h"
#include "version_builder.h"
#include "version_db.h"

namespace qv::cli {
namespace {

int RunBuild(const CliArgs& args);

const CliCommand kBuild{
    "build",
    "--model M --id CODE --release N [--release-type T] [--display TEXT] [--id-name TEXT] "
    "[--notes FILE] [--finalize FILE | --default-finalize | --no-finalize] --boot NAME "
    "[--app FILE=NUMBER[:TITLE]]... [--no-store NAME]... --out DIR [--import] [--yes] "
    "[--replace] [--any-release] FILE...",
    "Build a firmware version from its files into an archive in DIR (and the database with "
    "--import). Each of the builder's questions is printed with its answer: --yes answers the "
    "full-production question, --replace the identical-build one, --any-release the "
    "bad-image-number one; a question without its flag refuses the build.",
    {"--model", "--id", "--release", "--release-type", "--display", "--id-name", "--notes",
     "--finalize", "--boot", "--app", "--no-store", "--out"},
    RunBuild};

// The flag that answers one of the builder's questions Yes; nullptr for a question no flag
// answers. --no-store and --no-finalize are the author's stated intent, so they answer the
// questions that ask about it.
const char* FlagAnswering(const std::string& text, const std::string& title) {
  if (title == kBadImageNumberTitle) return "--any-release";
  if (title == kIdenticalBuildTitle) return "--replace";
  if (text == kFullProductionQuestion) return "--yes";
  if (text == kImportQuestion) return "--import";
  if (text == kUnstoredAppQuestion || text == kUnstoredScriptQuestion) return "--no-store";
  if (text == kNoFinalizationQuestion) return "--no-finalize";
  return nullptr;
}

// Every question is printed with the answer it took; a question is answered Yes only by its
// own flag. Other boxes are kept for the caller.
class CommandLinePrompts final : public Prompts {
 public:
  explicit CommandLinePrompts(const CliArgs& args) : args_(args) {}
  MsgAnswer MsgBox(const std::string& text, MsgButtons buttons, MsgIcon,
                   const std::string& title) override {
    if (!IsYesNoQuestion(buttons)) {
      shown.push_back(text);
      return MsgAnswer::OK;
    }
    const char* flag = FlagAnswering(text, title);
    const bool yes = flag && args_.has(flag);
    std::cerr << "Question" << (title.empty() ? "" : " (" + Shown(title) + ")") << ": "
              << ShownLines(text) << "Answer: ";
    if (yes) {
      std::cerr << "Yes (" << flag << ")\n";
    } else if (flag) {
      std::cerr << "No (" << flag << " answers Yes)\n";
    } else {
      std::cerr << "No\n";
    }
    // Declining the import is not a refusal: the archive stands.
    if (!yes && text != kImportQuestion) refusedBy = flag ? flag : "";
    return yes ? MsgAnswer::Yes : MsgAnswer::No;
  }
  std::vector<std::string> shown;
  // The flag that would have answered the question that stopped the build.
  std::optional<std::string> refusedBy;

 private:
  const CliArgs& args_;
};

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return in.good() || in.eof();
}

// The row of the named file (letter case ignored), if there is one.
template <typename Rows>
std::optional<size_t> RowNamed(const Rows& rows, const std::string& name) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (EqualsNoCase(rows[i].name, name)) return i;
  }
  return std::nullopt;
}

// The program number and title given by --app FILE=NUMBER[:TITLE] for the row of FILE. Without
// a title the row takes the default title of its new number, which must not be blank.
std::string ApplyAppOption(clsVersionBuilder& builder, const std::string& option) {
  const size_t equals = option.find('=');
  if (equals == std::string::npos) return "--app " + option + " is not FILE=NUMBER[:TITLE]";
  const std::string name = option.substr(0, equals);
  const size_t colon = option.find(':', equals);
  const std::string number = option.substr(equals + 1, colon - (equals + 1));
  const auto row = RowNamed(builder.appRows(), name);
  if (!row) return "--app " + name + " names no application file (.x) among the files";
  const auto program = WholeInt32(number);
  if (!program || *program < 0) return "--app " + option + ": " + number + " is no program number";
  const std::string title = colon == std::string::npos
                                ? DefaultAppTitle(builder.deviceType(), std::to_string(*program))
                                : option.substr(colon + 1);
  if (TrimSpaces(title).empty()) {
    return "--app " + option + ": program " + number + " has no default title; give " + name + "=" +
           number + ":TITLE";
  }
  builder.EditAppRow(*row, *program, title);
  return {};
}

// The boot file among the builder's choices, or why --boot names none.
std::string ChooseBoot(clsVersionBuilder& builder, const std::string& boot,
                       const std::vector<std::string>& files) {
  for (const std::string& choice : builder.bootChoices()) {
    if (EqualsNoCase(choice, boot)) {
      builder.ChooseBootFile(choice);
      return {};
    }
  }
  const bool given = std::any_of(files.begin(), files.end(), [&](const std::string& f) {
    return EqualsNoCase(BareName(f), boot);
  });
  if (!given) return "--boot " + boot + " is not among the files of the version";
  return "--boot " + boot + " is not an application file: the boot file must be an .x file";
}

int RunBuild(const CliArgs& args) {
  for (const char* required : {"--model", "--id", "--release", "--boot", "--out"}) {
    if (!args.has(required)) return UsageError(kBuild, std::string("missing ") + required);
  }
  if (args.positional.empty()) return UsageError(kBuild, "expected at least one FILE");
  if (args.has("--finalize") + args.has("--default-finalize") + args.has("--no-finalize") > 1) {
    return UsageError(kBuild,
                      "--finalize, --default-finalize and --no-finalize exclude each other");
  }
  std::string notes, finalization;
  if (args.has("--notes") && !ReadText(args.value("--notes"), notes)) {
    return Fail("Cannot read " + args.value("--notes"));
  }
  if (args.has("--finalize") && !ReadText(args.value("--finalize"), finalization)) {
    return Fail("Cannot read " + args.value("--finalize"));
  }

  CommandLinePrompts prompts(args);
  if (!CreateAllAppFolders(prompts)) return Fail(prompts.shown.back());
  clsVersionDB db;
  std::string message;
  if (!db.A_LoadDatabase(GetAppFolder(AppFolderVersions), message)) return Fail(message);

  clsVersionBuilder builder(prompts);
  builder.A_LinkToDataBase(&db);
  builder.ChooseSetupDatVersion(kSetupDatVersion1);
  builder.ChooseDeviceType(args.value("--model"));
  builder.ChooseIDCode(args.value("--id"));
  if (builder.addFilesShown()) {
    builder.AddSetupFiles(args.positional);
    // A file the builder would not take is an error here: the archive would lack it.
    if (!prompts.shown.empty()) {
      std::string refusals;
      for (const std::string& text : prompts.shown)
        refusals += (refusals.empty() ? "" : "\n") + text;
      return Fail(refusals);
    }
  }
  if (args.has("--id-name")) builder.SetIDName(args.value("--id-name"));
  builder.SetReleaseNumber(args.value("--release"));
  builder.SetReleaseType(args.value("--release-type"));
  if (args.has("--display")) builder.SetVersionDisplay(args.value("--display"));
  if (args.has("--notes")) builder.SetNotes(WithCrLf(notes));

  if (builder.addFilesShown()) {
    if (const std::string wrong = ChooseBoot(builder, args.value("--boot"), args.positional);
        !wrong.empty()) {
      return UsageError(kBuild, wrong);
    }
  }
  for (const std::string& app : args.values("--app")) {
    if (const std::string wrong = ApplyAppOption(builder, app); !wrong.empty()) {
      return UsageError(kBuild, wrong);
    }
  }
  for (const std::string& name : args.values("--no-store")) {
    if (const auto app = RowNamed(builder.appRows(), name)) {
      builder.SetAppStored(*app, false);
    } else if (const auto script = RowNamed(builder.scriptRows(), name)) {
      builder.SetScriptStored(*script, false);
    } else {
      return UsageError(kBuild, "--no-store " + name + " names no application or script file");
    }
  }
  // A name the program number and title cannot be derived from (a stored file) needs them on the
  // command line.
  for (const BuilderAppRow& row : builder.appRows()) {
    if (!row.store) continue;
    const auto program = WholeInt32(row.programNumber);
    if (!program || *program < 0 || TrimSpaces(row.title).empty()) {
      return UsageError(kBuild, "no program number and title for " + row.name + ": give --app " +
                                    row.name + "=NUMBER:TITLE");
    }
  }
  if (args.has("--finalize")) builder.SetFinalization(WithCrLf(finalization));
  if (args.has("--default-finalize")) builder.LoadDefaultFinalization();

  const BuildResult result = builder.Build([&](const std::string&, const std::string& name) {
    return std::optional<std::string>(JoinPath(args.value("--out"), name));
  });
  if (prompts.refusedBy) {
    return Fail(prompts.refusedBy->empty() ? "Not built: the question above was answered No."
                                           : "Not built: the question above was answered No; " +
                                                 *prompts.refusedBy + " answers it Yes.");
  }
  if (!result.archiveCreated || (args.has("--import") && !result.imported)) {
    return Fail(result.message);
  }
  std::cout << Shown(result.archivePath) << '\n';
  return kExitOk;
}

}  // namespace

void RegisterBuildCommands(std::vector<CliCommand>& commands) {
  commands.push_back(kBuild);
}

}  // namespace qv::cli

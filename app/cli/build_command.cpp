// qvtool build: the version builder without its window, for release scripts.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app_folders.h"
#include "cli.h"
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
    "[--notes FILE] [--finalize FILE | --default-finalize] --boot NAME [--no-store NAME]... "
    "--out DIR [--import] [--yes] FILE...",
    "Build a firmware version from its files into an archive in DIR (and the database with "
    "--import); the builder's questions are answered Yes by --yes, else refused.",
    {"--model", "--id", "--release", "--release-type", "--display", "--id-name", "--notes",
     "--finalize", "--boot", "--no-store", "--out"},
    RunBuild};

// Questions are answered Yes only when the command line says so; every box is kept.
class CommandLinePrompts final : public Prompts {
 public:
  CommandLinePrompts(bool yes, bool import) : yes_(yes), import_(import) {}
  MsgAnswer MsgBox(const std::string& text, MsgButtons buttons, MsgIcon,
                   const std::string&) override {
    shown.push_back(text);
    if (buttons != MsgButtons::YesNo && buttons != MsgButtons::YesNoCancel) return MsgAnswer::OK;
    const bool yes = text == kImportQuestion ? import_ : yes_;
    return yes ? MsgAnswer::Yes : MsgAnswer::No;
  }
  std::vector<std::string> shown;

 private:
  bool yes_;
  bool import_;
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

int RunBuild(const CliArgs& args) {
  for (const char* required : {"--model", "--id", "--release", "--boot", "--out"}) {
    if (!args.has(required)) return UsageError(kBuild, std::string("missing ") + required);
  }
  if (args.positional.empty()) return UsageError(kBuild, "expected at least one FILE");
  if (args.has("--finalize") && args.has("--default-finalize")) {
    return UsageError(kBuild, "--finalize and --default-finalize exclude each other");
  }
  std::string notes, finalization;
  if (args.has("--notes") && !ReadText(args.value("--notes"), notes)) {
    return Fail("Cannot read " + args.value("--notes"));
  }
  if (args.has("--finalize") && !ReadText(args.value("--finalize"), finalization)) {
    return Fail("Cannot read " + args.value("--finalize"));
  }

  CommandLinePrompts prompts(args.has("--yes"), args.has("--import"));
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

  const auto& boots = builder.bootChoices();
  const auto boot = std::find_if(boots.begin(), boots.end(), [&](const std::string& name) {
    return EqualsNoCase(name, args.value("--boot"));
  });
  builder.ChooseBootFile(boot == boots.end() ? std::string() : *boot);
  for (const std::string& name : args.values("--no-store")) {
    if (const auto app = RowNamed(builder.appRows(), name)) {
      builder.SetAppStored(*app, false);
    } else if (const auto script = RowNamed(builder.scriptRows(), name)) {
      builder.SetScriptStored(*script, false);
    } else {
      return UsageError(kBuild, "--no-store " + name + " names no application or script file");
    }
  }
  if (args.has("--finalize")) builder.SetFinalization(WithCrLf(finalization));
  if (args.has("--default-finalize")) builder.LoadDefaultFinalization();

  const BuildResult result = builder.Build([&](const std::string&, const std::string& name) {
    return std::optional<std::string>(JoinPath(args.value("--out"), name));
  });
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

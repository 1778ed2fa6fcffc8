/*
 * Reads, checks, holds and writes the sectioned text that describes one firmware version. The base
 * handle's AReadFile loads the file, tests its version and passes the loaded file to
 * clsSetupDat1::readSections, where A_ReadFile also ends. That reader fills the fields section by
 * section and stops at the first error, so a description can be partly filled. File names in the
 * boot, application and script data must be in the setup file list, which therefore has to be
 * filled first, both when reading and when building a description through the setters. FormatText
 * turns the fields back into text and AWriteFile stores it.
 */
#include "setup_dat.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "data_file.h"
#include "device_types.h"
#include "folder_files.h"
#include "number.h"
#include "text.h"

namespace qv {
namespace {

// Appended directly to a section name, hence the leading space.
const std::string kNotListed = " section  is not listed in the FILES section.";
const std::string kFinalizeNotUnderstood =
    " in the FINALIZE is not understood. This firmware setup may not be supported by this "
    "application!";

// The text without the spaces and line breaks around it.
std::string TrimBlankLines(const std::string& text) {
  // Text made up of nothing but spaces and line breaks has no first character to keep and gives
  // "".
  const size_t first = text.find_first_not_of(" \r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \r\n") - first + 1);
}

// Removes every CR LF pair, also those that form when the pair between them goes ("\r\r\n\n"
// gives ""), in one pass.
std::string RemoveCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // The test looks at the end of the output, not at the previous input character. For "\r\r\n\n"
    // the output grows to "\r\r", the first LF takes it back to "\r" and the second to "". A CR or
    // LF without its partner stays.
    if (c == '\n' && !out.empty() && out.back() == '\r') {
      out.pop_back();
    } else {
      out += c;
    }
  }
  return out;
}

// The values index kSectionNames and the arrays of SectionTable, so both orders must match. kBoot
// to kFinalize must also stay consecutive, because readSections steps through them as kBoot + i.
// kSections is the number of sections and must stay last.
enum Section {
  kVersion,
  kDevice,
  kFiles,
  kBoot,
  kApplication,
  kScript,
  kFinalize,
  kNotes,
  kSections
};
constexpr std::string_view kSectionNames[kSections] = {
    "VERSION", "DEVICE", "FILES", "BOOT", "APPLICATION", "SCRIPT", "FINALIZE", "NOTES"};

// Where the sections of a setup.dat stand, found in one pass over the file's headers (names
// compared as the reader's look-ups compare them): each one's first index (0 for none) and how
// many there are.
struct SectionTable {
  explicit SectionTable(const cls_DataFile& file) {
    // Sections are numbered from 1, which leaves 0 free to mean "none".
    for (int32_t i = 1; i <= file.prop_INI_NumSections(); ++i) {
      const std::string name = file.prop_INI_SectionName(i);
      for (int s = 0; s < kSections; ++s) {
        if (name.size() != kSectionNames[s].size() || !EqualsNoCase(name, kSectionNames[s])) {
          continue;
        }
        // A repeated section raises the count but keeps the first index. Headers at 2 and 5 with
        // the same name give first 2 and count 2, which OnlySection then reports as too many.
        if (count[s]++ == 0) first[s] = i;
        break;
      }
    }
  }
  int32_t first[kSections] = {};
  int32_t count[kSections] = {};
};

// The index of a section that must appear once; 0 with the "section missing" or "too many"
// message otherwise.
int32_t OnlySection(const SectionTable& table, Section section, std::string_view tooManyPrefix,
                    std::string& errorMsg) {
  // errorMsg is written on failure only, so callers clear it beforehand. A missing section needs
  // no return of its own: its first index is still 0, and the last line returns that.
  const std::string name(kSectionNames[section]);
  if (table.count[section] == 0) {
    errorMsg = name + " section is missing";
  } else if (table.count[section] > 1) {
    errorMsg = std::string(tooManyPrefix) + "Too many " + name + " sections";
    return 0;
  }
  return table.first[section];
}

// Cuts a field line at "|" into trimmed views and names the first blank field; false with the
// message.
bool SplitFields(std::string_view line, int32_t lineNumber, const std::string& section,
                 size_t minFields, std::vector<std::string_view>& fields, std::string& errorMsg) {
  // The pieces are views into the line's own text, so they hold only as long as that text does and
  // until the vector is filled again.
  SplitViews(line, '|', fields);
  for (size_t j = 0; j < fields.size(); ++j) {
    fields[j] = TrimmedSpaces(fields[j]);
    // Blank fields are reported before the number of fields is checked, and are counted from 0:
    // "a.bin| |5" fails with "Field 1". A line of spaces alone is not empty to the callers, so it
    // reaches this test and fails with "Field 0".
    if (fields[j].empty()) {
      errorMsg = "Field " + std::to_string(j) + " on line " + std::to_string(lineNumber) +
                 " of the " + section + " section is blank";
      return false;
    }
  }
  // This is a lower limit; further fields are accepted and the callers ignore them.
  if (fields.size() < minFields) {
    errorMsg =
        "Line " + std::to_string(lineNumber) + " in the " + section + " section has too few fields";
    return false;
  }
  return true;
}

// The NOTES lines joined by line ends. The empty piece after the file's final line end is no
// line of the notes, and the last line carries no line end, so that notes written by
// AWriteFile read back unchanged.
std::string ReadNotes(const cls_DataFile& file, const SectionTable& table) {
  const int32_t section = table.first[kNotes];
  std::string notes = section ? file.prop_INI_SectionText(section, false) : std::string();
  // Only a single NOTES section that is also the last one can hold the empty piece left by the
  // file's final line end. Without a NOTES section the index and the count are 0, and the result
  // is "".
  const bool endsFile = section == file.prop_INI_NumSections() && table.count[kNotes] == 1;
  // When NOTES ends the file, "a\r\nb\r\n\r\n" first loses the line end of the empty piece and
  // becomes "a\r\nb\r\n". The next step, which applies wherever the section stands, takes the line
  // end of the last line and gives "a\r\nb".
  if (endsFile && (notes == kCrLf || notes.ends_with("\r\n\r\n"))) notes.resize(notes.size() - 2);
  if (notes.ends_with(kCrLf)) notes.resize(notes.size() - 2);
  return notes;
}

// How many lines of section index hold anything: the room a list read from it takes, reserved at
// once rather than grown entry by entry.
size_t NonEmptyLines(const cls_DataFile& file, int32_t index) {
  size_t count = 0;
  // The comparison adds 1 for a line with text and 0 for an empty one.
  for (const std::string_view line : file.SectionLines(index)) count += !line.empty();
  return count;
}

// parts: storage for the line's pieces, reused from line to line.
bool CheckFinalizeStatement(std::string_view line, int32_t n, std::vector<std::string_view>& parts,
                            std::string& errorMsg) {
  // Called on the failing paths alone, so a valid statement builds no message text.
  auto where = [n] { return " in FINALIZE on line " + std::to_string(n); };
  // The command word is the piece before the first "%", and its arguments follow: "PROG%1%2%3"
  // gives four pieces, the word and three arguments.
  SplitViews(line, '%', parts);
  const std::string_view command = TrimmedSpaces(parts[0]);
  const auto is = [command](std::string_view word) { return EqualsNoCase(command, word); };
  // The command word is compared without regard to letter case and needs at least one "%" after
  // it. The arguments of DISPLAY and COMMAND are not examined further.
  if (parts.size() < 2 || (!is("DISPLAY") && !is("PROG") && !is("WAIT") && !is("COMMAND"))) {
    errorMsg = "Line " + std::to_string(n) + kFinalizeNotUnderstood;
    return false;
  }
  if (is("PROG")) {
    // The size is tested before the arguments are read, since parts[3] exists only with four
    // pieces or more.
    if (parts.size() < 4) {
      errorMsg = "PROC commmand" + where() + " has too few arguments";
      return false;
    }
    if (!WholeInt32(parts[1])) {
      errorMsg = "First argument to PROC commmand" + where() + " is invalid";
      return false;
    }
    if (!WholeInt32(parts[2]) || !WholeInt32(parts[3])) {
      errorMsg = "Second Argument to PROC commmand" + where() + " is invalid";
      return false;
    }
  }
  if (is("WAIT") && !WholeInt32(parts[1])) {
    errorMsg = "Argument to WAIT commmand" + where() + " is invalid";
    return false;
  }
  return true;
}

}  // namespace

// ---- the abstract handle -------------------------------------------------------------------

void clsSetupDat::AGetDeviceSectionInfo(int32_t& deviceType, std::string& idCode,
                                        std::string& idDisplayName, int32_t& imageNumber,
                                        std::string& versionDisplayName) const {
  // Every output is set, so a caller that reuses its variables does not keep values from an
  // earlier handle.
  deviceType = kDeviceUnknown;
  idCode.clear();
  idDisplayName.clear();
  imageNumber = -1;
  versionDisplayName.clear();
}

bool clsSetupDat::ASetDeviceSectionInfo(int32_t, const std::string&, const std::string&, int32_t,
                                        const std::string&, std::string& errorMsg) {
  errorMsg = "You cannot call the ASetDeviceSectionInfo function on an abstract class!";
  return false;
}

bool clsSetupDat::AAddSetupFile(const std::string&, int32_t, std::string& errorMsg) {
  errorMsg = "You cannot call the AAddSetupFile function on an abstract class!";
  return false;
}

std::string clsSetupDat::AGetSetupFileInfo(int32_t, int32_t&) const {
  return {};
}

std::shared_ptr<clsSetupDat> clsSetupDat::AReadFile(const std::string& pathAndFileName,
                                                    std::string& errorMsg) const {
  errorMsg.clear();
  cls_DataFile file;
  if (!file.A_Read_INI_SectionedFile(pathAndFileName, kMaxSetupDatBytes)) {
    errorMsg = file.prop_ErrorMsg();
    return nullptr;
  }
  // The version is tested here because it decides which class to create. OnlySection has already
  // set the message when it returns 0.
  const int32_t section = OnlySection(SectionTable(file), kVersion, "", errorMsg);
  if (!section) return nullptr;
  const std::string text = RemoveCrLf(TrimSpaces(file.prop_INI_SectionText(section, true)));
  const auto value = WholeNumber(text);
  // An empty text and one that is no whole number get the same message.
  if (text.empty() || !value) {
    errorMsg = "VERSION is missing or invalid";
    return nullptr;
  }
  if (*value != 1) {
    errorMsg = "Setup.dat Version " + text +
               " is not supported by this application - check for newer software";
    return nullptr;
  }
  auto handle = std::make_shared<clsSetupDat1>();
  // The result is not passed on: the handle is returned even when the reading stops early. A
  // caller therefore has to look at errorMsg as well as the pointer, since a non-null handle with
  // a message holds just the part read before the failure.
  handle->readSections(file, errorMsg);
  return handle;
}

bool clsSetupDat::AWriteFile(const std::string&, std::string& errorMsg) const {
  errorMsg = "You cannot call this function from the abstraction class!";
  return false;
}

// ---- format version 1 ----------------------------------------------------------------------

void clsSetupDat1::reset() {
  *this = clsSetupDat1();
}

// A linear scan, good enough for the setters that add one name at a time. readSections builds a
// hashed set instead, as it checks many names in a row.
bool clsSetupDat1::isSetupFile(const std::string& name) const {
  return std::any_of(setupFiles_.begin(), setupFiles_.end(),
                     [&](const SetupFile& f) { return EqualsNoCase(f.FileName, name); });
}

void clsSetupDat1::AGetDeviceSectionInfo(int32_t& deviceType, std::string& idCode,
                                         std::string& idDisplayName, int32_t& imageNumber,
                                         std::string& versionDisplayName) const {
  deviceType = deviceType_;
  idCode = idCode_;
  idDisplayName = idDisplayName_;
  imageNumber = imageNumber_;
  versionDisplayName = versionDisplayName_;
}

bool clsSetupDat1::ASetDeviceSectionInfo(int32_t deviceType, const std::string& idCode,
                                         const std::string& idDisplayName, int32_t imageNumber,
                                         const std::string& versionDisplayName,
                                         std::string& errorMsg) {
  errorMsg.clear();
  // The values are stored as given. readSections is stricter: it needs a known device type and a
  // non-blank ID, IDName and DisplayVersion, so a description meant to be read back must meet
  // those rules.
  deviceType_ = deviceType;
  idCode_ = idCode;
  idDisplayName_ = idDisplayName;
  imageNumber_ = imageNumber;
  versionDisplayName_ = versionDisplayName;
  return true;
}

bool clsSetupDat1::AAddSetupFile(const std::string& fileName, int32_t size, std::string& errorMsg) {
  errorMsg.clear();
  if (fileName.empty())
    errorMsg = "Zero length filename";
  else if (size <= 0)
    errorMsg = "Invalid file name";
  if (!errorMsg.empty()) return false;
  // The entry goes to the end of the list, and a name already present is added again. Sorting
  // takes place in readSections, not here.
  setupFiles_.push_back({fileName, size});
  return true;
}

std::string clsSetupDat1::AGetSetupFileInfo(int32_t index, int32_t& size) const {
  if (index < 1 || index > propNumSetupFiles()) return {};
  // The caller counts from 1 and the vector from 0, so index 1 reads element 0.
  size = setupFiles_[index - 1].Size;
  return setupFiles_[index - 1].FileName;
}

std::shared_ptr<clsSetupDat> clsSetupDat1::AReadFile(const std::string&,
                                                     std::string& errorMsg) const {
  // The factory belongs to the base handle; an object of a concrete format fills itself through
  // A_ReadFile.
  errorMsg = "clsSetupDat1 cannot instantiate clsSetupDat classes";
  return nullptr;
}

bool clsSetupDat1::A_SetBootFile(const std::string& fileName, std::string& errorMsg) {
  errorMsg.clear();
  if (fileName.empty()) {
    errorMsg = "Zero length filename!";
    return false;
  }
  // The file must have been added with AAddSetupFile first. A refused name leaves the earlier boot
  // file in place.
  if (!isSetupFile(fileName)) {
    errorMsg = "The file " + fileName + " doesn't exist in the list of setup files!";
    return false;
  }
  bootFile_ = fileName;
  return true;
}

bool clsSetupDat1::A_AddAppFile(int32_t fileNum, const std::string& fileTitle,
                                const std::string& fileName, std::string& errorMsg) {
  errorMsg.clear();
  // The tests run in this order and the first that fails supplies the message. File number 0 is
  // accepted. As with the boot file, the name must already be in the setup file list.
  if (fileNum < 0)
    errorMsg = "Invalid FileNum!";
  else if (fileName.empty())
    errorMsg = "Zero length FileName!";
  else if (fileTitle.empty())
    errorMsg = "Zero length FileTitle!";
  else if (!isSetupFile(fileName))
    errorMsg = "The file " + fileName + " doesn't exist in the list of setup files!";
  if (!errorMsg.empty()) return false;
  appFiles_.push_back({fileNum, fileTitle, fileName});
  return true;
}

bool clsSetupDat1::A_AddScriptFile(const std::string& fileName, std::string& errorMsg) {
  errorMsg.clear();
  if (fileName.empty())
    errorMsg = "Zero length FileName!";
  else if (!isSetupFile(fileName))
    errorMsg = "The file " + fileName + " doesn't exist in the list of setup files!";
  if (!errorMsg.empty()) return false;
  // Scripts keep the order in which they are added, and FormatText writes them in that order.
  scripts_.push_back(fileName);
  return true;
}

void clsSetupDat1::AGetAppFileInfo(int32_t index, int32_t& fileNum, std::string& fileTitle,
                                   std::string& fileName) const {
  if (index < 1 || index > prop_NumAppFiles()) {
    fileNum = -1;
    fileTitle.clear();
    fileName.clear();
    return;
  }
  const AppFile& a = appFiles_[index - 1];
  fileNum = a.FileNum;
  fileTitle = a.FileTitle;
  fileName = a.FileName;
}

std::string clsSetupDat1::prop_ScriptFileName(int32_t index) const {
  if (index < 1 || index > prop_NumScripts()) return {};
  return scripts_[index - 1];
}

bool clsSetupDat1::A_ReadFile(const std::string& pathAndFileName, std::string& errorMsg) {
  cls_DataFile file;
  if (!file.A_Read_INI_SectionedFile(pathAndFileName, kMaxSetupDatBytes)) {
    // Drops whatever the object held before, so that a failed load does not leave an older
    // description behind. On the other path readSections does the reset.
    reset();
    errorMsg = file.prop_ErrorMsg();
    return false;
  }
  return readSections(file, errorMsg);
}

bool clsSetupDat1::readSections(const cls_DataFile& file, std::string& errorMsg) {
  // Starts from default values, so nothing from an earlier read mixes with this one. From here on
  // each field is stored as soon as it passes, and a later failure does not undo it.
  reset();
  errorMsg.clear();
  // Returns false so that a failing test can set the message and leave in one statement.
  auto fail = [&](std::string message) {
    errorMsg = std::move(message);
    return false;
  };
  const SectionTable table(file);
  const int32_t versionSection = OnlySection(table, kVersion, "", errorMsg);
  if (!versionSection) return false;
  // Line breaks around the number are dropped, but those inside it are kept: "\r\n1\r\n" gives
  // "1", while a number on each of two lines does not become one number.
  const std::string versionText = TrimBlankLines(file.prop_INI_SectionText(versionSection, false));
  const auto version = WholeInt32(versionText);
  if (versionText.empty() || !version) return fail("VERSION information is missing or invalid");
  // Stored before it is tested, so after a refused file propVersion returns the number that was
  // found. The test is repeated here because A_ReadFile arrives without passing through the
  // factory.
  version_ = *version;
  if (version_ != 1) {
    return fail("Setup.dat version " + std::to_string(version_) +
                " is not supported by this application version, please check for updated "
                "software");
  }

  const int32_t deviceSection =
      OnlySection(table, kDevice, "The setup.dat file is corrupted - ", errorMsg);
  if (!deviceSection) return false;
  // DEVICE and FILES must both be present before either is read. The four sections after them are
  // looked for later, once the file list is complete.
  const int32_t filesSection = OnlySection(table, kFiles, "", errorMsg);
  if (!filesSection) return false;

  // For each key the first line that sets it counts.
  enum { kType, kId, kImage, kDisplayVersion, kIdName, kDeviceKeys };
  // The order must match the enum above, whose values index both this array and the values found.
  static constexpr std::string_view kKeys[kDeviceKeys] = {"Type", "ID", "Image", "DisplayVersion",
                                                          "IDName"};
  std::string_view values[kDeviceKeys];
  file.FirstSettings(deviceSection, kKeys, values);
  // Trims at each use, so a setting of spaces alone counts as missing.
  const auto setting = [&values](int key) { return TrimmedSpaces(values[key]); };
  const std::string_view type = setting(kType);
  if (type.empty()) return fail(" [DEVICE] Type setting is missing or invalid");
  deviceType_ = DeviceTypeFromName(std::string(type));
  if (deviceType_ == kDeviceUnknown) {
    return fail("The device " + std::string(type) +
                " specified in the [DEVICE] Type setting is unknown or unsupported by this "
                "application");
  }
  const std::string id(setting(kId));
  // The ID may not hold a path separator or a colon, nor be "." or "..": "A1" passes, while
  // "../A1" and "A:1" are refused.
  if (id.empty() || IsPathLikeName(id) || id.find(':') != std::string::npos)
    return fail("[DEVICE] ID setting is missing or invalid");
  idCode_ = id;
  const std::string_view image = setting(kImage);
  // Tested apart from the number check so that a missing setting and a non-numeric one get
  // different messages.
  if (image.empty()) return fail(" [DEVICE] Image setting is missing or invalid");
  const auto imageNumber = WholeInt32(image);
  if (!imageNumber) return fail("[DEVICE] Image setting is non-numeric");
  imageNumber_ = *imageNumber;
  versionDisplayName_ = setting(kDisplayVersion);
  if (versionDisplayName_.empty())
    return fail("[DEVICE] DisplayVersion setting is missing or invalid");
  idDisplayName_ = setting(kIdName);
  if (idDisplayName_.empty()) return fail("[DEVICE] IDName setting is missing or invalid");

  std::vector<std::string_view> fields;
  setupFiles_.reserve(NonEmptyLines(file, filesSection));
  int32_t n = 0;
  for (const std::string_view line : file.SectionLines(filesSection)) {
    ++n;
    if (line.empty()) continue;
    if (!SplitFields(line, n, "FILES", 2, fields, errorMsg)) return false;
    const auto size = WholeInt32(fields[1]);
    if (!size) {
      return fail("TLine " + std::to_string(n) +
                  " in the FILES section specifies a non-numeric file length");
    }
    setupFiles_.push_back({std::string(fields[0]), *size});
  }

  // Notes and sorted files are in place before the remaining sections are checked, so a
  // description that fails there still offers both.
  notes_ = ReadNotes(file, table);
  // Must come before the set below is filled. Sorting moves the strings, and the characters of a
  // short string can lie inside the string object itself, so views taken earlier could end up on
  // other text.
  SortSetupFiles(setupFiles_);
  // One hashed look-up per name, however many files and lines the description holds; the
  // names stay in setupFiles_, which does not change while the set is used.
  struct Hash {
    // Must agree with Equal: names that differ only in letter case have to give the same hash, or
    // the look-up would miss them.
    size_t operator()(std::string_view s) const { return HashNoCase(s); }
  };
  struct Equal {
    bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
  };
  std::unordered_set<std::string_view, Hash, Equal> listed;
  listed.reserve(setupFiles_.size());
  // Names that are equal apart from letter case share one entry here, although setupFiles_ keeps
  // both.
  for (const SetupFile& f : setupFiles_) listed.insert(f.FileName);
  auto isListed = [&listed](std::string_view name) { return listed.count(name) > 0; };

  int32_t sections[4];
  for (int i = 0; i < 4; ++i) {
    // i runs from 0 for BOOT to 3 for FINALIZE. All four must appear exactly once, even if they
    // hold nothing, and the first that does not ends the read.
    sections[i] = OnlySection(table, static_cast<Section>(kBoot + i), "", errorMsg);
    if (!sections[i]) return false;
  }
  // The names follow the enum's order from kBoot on; changing one order without the other would
  // swap the sections.
  const auto [bootSection, applicationSection, scriptSection, finalizeSection] = sections;

  // The whole section is taken as one file name, with the line ends removed rather than used to
  // split it.
  bootFile_ = RemoveCrLf(TrimSpaces(file.prop_INI_SectionText(bootSection, true)));
  if (bootFile_.empty()) return fail("No boot file could be found in the BOOT section");
  if (!isListed(bootFile_)) {
    return fail("The boot file " + bootFile_ +
                " specified in the BOOT section is not listed in the FILES section.");
  }

  // Empty lines are skipped and not counted in the sections below.
  appFiles_.reserve(NonEmptyLines(file, applicationSection));
  n = 0;
  for (const std::string_view line : file.SectionLines(applicationSection)) {
    if (line.empty()) continue;
    ++n;
    // The fields are number, title and file name, in the order FormatText writes them, such as
    // "2|Main|main.apf".
    if (!SplitFields(line, n, "APPLICATION", 3, fields, errorMsg)) return false;
    const auto fileNum = WholeInt32(fields[0]);
    if (!fileNum) {
      return fail("Line " + std::to_string(n) +
                  " in the APPLICATION section specifies a non-numeric file number");
    }
    // Checked against the views in the set, so no string is built for the look-up; copies are made
    // once the line is accepted.
    if (!isListed(fields[2])) {
      return fail("The application file " + std::string(fields[2]) + " specified on line " +
                  std::to_string(n) + " of the APPLICATION" + kNotListed);
    }
    appFiles_.push_back({*fileNum, std::string(fields[1]), std::string(fields[2])});
  }

  scripts_.reserve(NonEmptyLines(file, scriptSection));
  n = 0;
  for (const std::string_view line : file.SectionLines(scriptSection)) {
    if (line.empty()) continue;
    ++n;
    // The whole trimmed line is the name; there are no fields to split. It is held as a string
    // because it moves into the list when accepted.
    std::string name = TrimSpaces(line);
    if (!isListed(name)) {
      return fail("The script file " + name + " specified on line " + std::to_string(n) +
                  " of the SCRIPT" + kNotListed);
    }
    scripts_.push_back(std::move(name));
  }

  // The text is stored before its statements are checked, so it is still available after one of
  // them is refused.
  finalization_ = file.prop_INI_SectionText(finalizeSection, true);
  n = 0;
  for (const std::string_view line : file.SectionLines(finalizeSection)) {
    if (line.empty()) continue;
    // This checks the statements and keeps no parsed form of them. The pieces go into the same
    // vector the field lines used, which saves a new one for each line.
    if (!CheckFinalizeStatement(line, ++n, fields, errorMsg)) return false;
  }
  return true;
}

std::string clsSetupDat1::FormatText() const {
  std::string out;
  // Ends every line with CR LF on any platform, the line end ReadNotes looks for.
  auto line = [&out](const std::string& text) {
    out += text;
    out += kCrLf;
  };
  line("[VERSION]");
  // Written as a fixed 1, since this class writes format 1 whatever version_ holds; a description
  // built by the setters still has -1 there.
  line("1");
  line("[DEVICE]");
  line("Type=" + DeviceTypeName(deviceType_));
  line("ID=" + idCode_);
  line("IDName=" + idDisplayName_);
  line("Image=" + std::to_string(imageNumber_));
  line("DisplayVersion=" + versionDisplayName_);
  line("[FILES]");
  // An entry becomes a name and a size, for example "main.x|1024".
  for (const SetupFile& f : setupFiles_) line(f.FileName + "|" + std::to_string(f.Size));
  line("[BOOT]");
  line(bootFile_);
  line("[APPLICATION]");
  for (const AppFile& a : appFiles_) {
    line(std::to_string(a.FileNum) + "|" + a.FileTitle + "|" + a.FileName);
  }
  line("[SCRIPT]");
  for (const std::string& s : scripts_) line(s);
  line("[FINALIZE]");
  // The text may span several lines and is written as it stands, with one line end added.
  line(finalization_);
  // NOTES is the one section the reader does not require, so empty notes are left out. It comes
  // last, where ReadNotes removes the line end added here along with the empty piece after it.
  if (!notes_.empty()) {
    line("[NOTES]");
    line(notes_);
  }
  return out;
}

bool clsSetupDat1::AWriteFile(const std::string& pathAndFileName, std::string& errorMsg) const {
  errorMsg.clear();
  // Binary mode keeps the CR LF pairs as FormatText made them; a text mode that translates line
  // ends would change them.
  std::FILE* out = std::fopen(pathAndFileName.c_str(), "wb");
  if (!out) {
    errorMsg = "Cannot write " + pathAndFileName + " -" + std::strerror(errno);
    return false;
  }
  const std::string text = FormatText();
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Saved before fclose, which can change errno.
  const int writeErrno = errno;
  // Buffered data may reach the disk only at the close, so a full disk can show up here although
  // fwrite took everything. Both results are needed to call the write a success.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    // A failed fwrite is reported with the saved value; otherwise the close failed and errno is
    // its own.
    errorMsg = std::strerror(written ? errno : writeErrno);
    return false;
  }
  return true;
}

void SortSetupFiles(std::vector<clsSetupDat1::SetupFile>& files) {
  auto group = [](const std::string& name) {
    // The text may stand anywhere in the name, not just at its end, and ".x" is tested first:
    // "a.x.apf" belongs to group 0, "a.apf" to group 1 and "a.bin" to group 2.
    if (FindNoCase(name, ".x") != std::string::npos) return 0;
    if (FindNoCase(name, ".apf") != std::string::npos) return 1;
    return 2;
  };
  const auto before = [&](const clsSetupDat1::SetupFile& a, const clsSetupDat1::SetupFile& b) {
    const int ga = group(a.FileName), gb = group(b.FileName);
    if (ga != gb) return ga < gb;
    return LessNoCase(a.FileName, b.FileName);
  };
  // Most lists are written in this order already: that is checked finding each name's group
  // once, as the sort would still take a buffer.
  bool sorted = true;
  int previous = 0;
  for (size_t i = 0; i < files.size() && sorted; ++i) {
    const int g = group(files[i].FileName);
    // The first file has nothing before it. After that a higher group is in order, and within a
    // group the name may not be less than the one before, so equal names pass. "b.x", "a.apf" is
    // in order by group, while "b.x", "a.x" is not and ends the loop.
    sorted = i == 0 || previous < g ||
             (previous == g && !LessNoCase(files[i].FileName, files[i - 1].FileName));
    previous = g;
  }
  // A stable sort keeps entries with equal names in the order they were listed, which std::sort
  // would not promise.
  if (!sorted) std::stable_sort(files.begin(), files.end(), before);
}

}  // namespace qv

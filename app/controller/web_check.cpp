// The check of the maker's web site for newer firmware and a newer release of this program.
#include <array>
#include <cstdio>

#include "app_folders.h"
#include "controller.h"
#include "data_file.h"
#include "device_types.h"
#include "signed_files.h"
#include "text.h"
#include "version_db.h"
#include "version_number.h"
#include "web_address.h"
#include "web_download.h"

namespace qv {

namespace {

constexpr uint32_t kContactPauseMs = 2000;
constexpr uint32_t kNoUpdatesShownMs = 3000;
constexpr uint32_t kResultShownMs = 2000;
constexpr uint32_t kInstallPauseMs = 500;
// The longest single wait in WaitForDownloads, which looks at the queue and the cancel flag again
// after each slice.
constexpr uint32_t kDownloadWaitSliceMs = 1000;

const char* const kConnectionHint =
    "may be due to a problem with your Internet connection or a server which is unavailable. For "
    "more information on the error click 'More Details' or click 'OK' to continue.";

// The values of key in a section's text, in order, as the sectioned reader matches settings.
std::vector<std::string> SettingValues(const std::string& sectionText, const std::string& key) {
  // A key may occur more than once, and every occurrence is kept. Only the first "=" of a line
  // divides it, so "Update=/a?b=c" gives "/a?b=c". The name is trimmed, the value is left as it
  // stands.
  std::vector<std::string> values;
  for (const auto& line : Split(sectionText, kCrLf)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (EqualsNoCase(TrimSpaces(std::string_view(line).substr(0, eq)), key)) {
      values.push_back(line.substr(eq + 1));
    }
  }
  return values;
}

// A missing key and a key with nothing after its "=" both give an empty string, so callers cannot
// tell them apart.
std::string FirstValue(const std::string& sectionText, const std::string& key) {
  const auto values = SettingValues(sectionText, key);
  return values.empty() ? "" : values.front();
}

// What an archive's name tells: model, ID code, image number and release type.
struct ArchiveVersion {
  int32_t deviceType = 0;
  std::string idCode;
  int32_t image = 0;
  std::string releaseType;
};

// With M as a known model name, "M_0102_0015_Beta.zip" gives ID code "0102", image 15 and release
// type "Beta". The fields are filled along the way, so v means something only when the result is
// true.
bool ParseArchiveName(const std::string& path, ArchiveVersion& v) {
  const std::string bare = BareName(path);
  if (!EndsWithNoCase(bare, ".zip")) return false;
  const std::vector<std::string> parts = Split(bare.substr(0, bare.rfind('.')), "_");
  if (parts.size() < 3) return false;
  v.deviceType = DeviceTypeFromName(parts[0]);
  v.idCode = parts[1];
  if (v.deviceType == 0 || v.idCode.empty()) return false;
  int64_t image = 0;
  for (char c : parts[2]) {
    if (c < '0' || c > '9') return false;
    image = image * 10 + (c - '0');
    // Testing after each digit keeps the 64-bit value from overflowing however long the digits
    // run: 2147483647 passes, 2147483648 is refused.
    if (image > INT32_MAX) return false;
  }
  v.image = static_cast<int32_t>(image);
  // The release type is optional and stays empty for a name of three parts. Parts after the fourth
  // are ignored.
  v.releaseType = parts.size() > 3 ? TrimSpaces(parts[3]) : "";
  return true;
}

// versions.txt kept on a Linux server ends its lines in LF alone: read each such LF as CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An LF that already follows a CR is left alone, so "a\r\nb\n" becomes "a\r\nb\r\n" and no
    // line ending gets two CRs.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string VersionText(const VersionNumber& v) {
  return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Revision);
}

}  // namespace

// Answers two questions in one pass: the result tells whether a newer release of this program is
// listed, and paths receives the firmware archives worth fetching. Device sections are only
// collected during the pass and filtered afterwards, so paths is ordered by device type first and
// by place in the list second.
bool clsQVUpdate::ParseVersionsList(const std::string& text, std::vector<std::string>& paths) {
  paths.clear();
  bool newer = false;
  cls_DataFile file;
  file.A_Read_INI_SectionedString(WithCrLf(text));
  // The empty message goes out before anything is compared, so a notice from an earlier check does
  // not stay up when this list offers nothing newer.
  Emit(events::NewVersionMessage{""});

  VersionNumber current;
  ParseVersion(ProgramVersionString(), current);
  // Stands for "none found": it is below any version with non-negative parts, so the comparison
  // after the loop succeeds only if a section has replaced it.
  VersionNumber best{-1, -1, -1};
  std::string infoUrl, downloadUrl;
  std::array<std::vector<std::string>, 3> updates;  // per device type 1..3, in file order
  for (int32_t i = 1; i <= file.prop_INI_NumSections(); ++i) {
    const std::string name = file.prop_INI_SectionName(i);
    if (EqualsNoCase(name, "QV-Update")) {
      const std::string section = file.prop_INI_SectionText(i, true);
      VersionNumber v;
      // With 2.1.0 running, sections for 2.2.0 and 2.3.0 leave 2.3.0 as best, whatever their
      // order. Both URLs are taken from the section that won, so they match the version. Of two
      // equal versions the first one stays.
      if (ParseVersion(FirstValue(section, "SoftVrs"), v) && CompareVersions(v, current) > 0 &&
          CompareVersions(v, best) > 0) {
        best = v;
        infoUrl = FirstValue(section, "InfoPageURL");
        downloadUrl = FirstValue(section, "DownloadURL");
      }
    } else if (const int32_t type = DeviceTypeFromName(name); type != 0) {
      for (auto& path : SettingValues(file.prop_INI_SectionText(i, true), "Update")) {
        // Types 1 to 3 land in slots 0 to 2. A further device type needs a larger array.
        updates[static_cast<size_t>(type - 1)].push_back(std::move(path));
      }
    }
  }
  if (CompareVersions(best, current) > 0) {
    Emit(events::NewVersionMessage{
        "Version " + VersionText(best) +
        " of this application is now available for download! Click here for more information"});
    mNewVersionInfoURL = infoUrl;
    mNewVersionDownloadURL = downloadUrl;
    mNewVersionText = VersionText(best);
    newer = true;
  }
  for (const auto& list : updates) {
    for (const auto& path : list) {
      ArchiveVersion v;
      // Entries that fail either test are dropped without a message, and the rest of the list
      // still counts. The path is tested here because DownloadArchives later puts it into a URL
      // unchecked.
      if (!IsSafeWebPath(path) || !ParseArchiveName(path, v)) continue;
      const auto have =
          mVersionDB->prop_GetVersionBySearch(v.deviceType, v.idCode, v.image, v.releaseType);
      // A version that is in the database but not healthy is fetched again, which lets the check
      // replace a damaged one.
      if (have && have->prop_IsHealthy()) continue;
      paths.push_back(path);
    }
  }
  return newer;
}

// Runs the check from start to result: settings, list, comparison, download, installation, totals.
// The steps share the queue in mWebDownload. InstallArchives walks the entries that
// DownloadArchives left there, so nothing may clear or refill the queue between the two.
void clsQVUpdate::CheckWebForUpdates() {
  // Lives until the method returns, on each of its paths. When it tests false, nothing has been
  // changed yet, not even the cancel flag.
  const BusyWith busy(*this, EngineActivity::CheckingWeb);
  if (!busy) return;
  // WaitForDownloads reads this flag, so a click left over from an earlier check would otherwise
  // end this one at once.
  mCancelClicked = false;
  mWebImportFailures.clear();
  // A copy, so one check keeps to one domain even if the setting changes while the clock is
  // served.
  const std::string domain = state_.WebUpdateDomain;
  ShowMode(DisplayCheckingWeb);
  Progress("Contacting " + domain + " ....");
  Title("Checking for Updates");
  clock_.serveFor(kContactPauseMs, nullptr);

  const TrustedKeys keys = ReadTrustedKeys(state_.WebUpdatePublicKey);
  // Both parts are empty when all is well, so joining them tests the domain and the keys together.
  // Either problem ends the check before the first request.
  if (const std::string problem = WebDomainProblem(domain, state_.AllowPlainHttp) + keys.problem;
      !problem.empty()) {
    WebCheckFailed(domain, problem);
    return;
  }
  std::string list;
  // The method has already shown and logged a failure, and a cancel needs no message, so there is
  // nothing to add here.
  if (!FetchVersionsList(domain, keys, list)) return;
  std::vector<std::string> paths;
  const bool newer = ParseVersionsList(list, paths);
  if (paths.empty()) {
    Title(newer ? "New Update Utility Available" : "No Updates Available");
    Progress(newer ? "A newer version of this setup utility is available for download"
                   : "No new updates are available at this time");
    Emit(events::AnimationStopped{});
    clock_.serveFor(kNoUpdatesShownMs, nullptr);
    return;
  }
  const int32_t downloaded = DownloadArchives(domain, keys, paths);
  const auto [installed, notInstalled] = InstallArchives(keys, downloaded);
  // InstallArchives, unlike DownloadArchives, does not return to this mode after its WaitForOK, so
  // it is restored before the totals are shown.
  if (mode_ != DisplayCheckingWeb) ShowMode(DisplayCheckingWeb);
  Progress("");
  // Three installed and one refused read "3 Updates Installed Successfully, 1 Failed." Archives
  // that failed to download are not in these numbers; DownloadArchives has reported them.
  Title(std::to_string(installed) + " Updates Installed Successfully" +
        (notInstalled == 0 ? "" : ", " + std::to_string(notInstalled) + " Failed."));
  clock_.serveFor(kResultShownMs, nullptr);
}

// Serves the clock until the queue is idle. False means cancelled, and the transfer is then still
// running, so the caller has to stop it. Without cancelable the click is ignored and the result is
// true.
bool clsQVUpdate::WaitForDownloads(bool cancelable) {
  const frm_WebDownload& queue = *mWebDownload;
  while (queue.prop_DownloadInProgress()) {
    clock_.serveFor(kDownloadWaitSliceMs, [&] {
      return !queue.prop_DownloadInProgress() || (cancelable && mCancelClicked);
    });
    // A cancel counts even when the last transfer ended in the same slice.
    if (cancelable && mCancelClicked) return false;
  }
  return true;
}

// The problem itself goes to the error log only; the message shown gives the general hint. Logging
// comes first, so the details exist by the time the user is asked.
void clsQVUpdate::WebCheckFailed(const std::string& domain, const std::string& problem) {
  LogError("Error while checking " + domain + " for software updates", {problem});
  WaitForOK("Error Occurred While Checking For Updates",
            std::string("An error occured while getting version information from the Veltrane "
                        "Instruments website. This ") +
                kConnectionHint);
  ShowMode(DisplayCheckingWeb);
}

bool clsQVUpdate::FetchVersionsList(const std::string& domain, const TrustedKeys& keys,
                                    std::string& list) {
  frm_WebDownload& queue = *mWebDownload;
  queue.A_ClearDownloadQueue();
  // An empty file name keeps the body in memory. The order matters: the list is entry 1 and its
  // signature entry 2, and both are read by these numbers below.
  queue.A_QueueFileForDownload(WebUrl(domain, "/versions.txt"), "");
  if (keys.required()) {
    queue.A_QueueFileForDownload(WebUrl(domain, std::string("/versions.txt") + kSignatureSuffix),
                                 "");
  }
  // Keeps the list and the signatures from raising the queue's events. DownloadArchives turns them
  // on again just before it queues the archives.
  queue.prop_SuppressEvents(true);
  queue.A_DownloadFiles();
  if (!WaitForDownloads(true)) {
    // Cancelling first makes the handlers of the running transfer stale before the entries they
    // would write to are gone.
    queue.A_CancelDownloads();
    queue.A_ClearDownloadQueue();
    return false;
  }
  std::string error;
  int32_t status = queue.prop_DownloadFileStatus(1, error);
  if (status == kDownloadDone && keys.required()) {
    // Nothing of an unsigned or altered list is read, so nothing of it is fetched either.
    std::string fetchError;
    const MinisignVerdict signature =
        queue.prop_DownloadFileStatus(2, fetchError) == kDownloadDone
            ? CheckSigned(keys, "versions.txt", queue.prop_MemContentsAsString(1),
                          queue.prop_MemContentsAsString(2))
            : MinisignVerdict{false, "versions.txt is not signed: " + fetchError, ""};
    if (signature.valid) {
      Progress("versions.txt signed: " + signature.trustedComment);
    } else {
      // A bad signature is treated as a failed download, so one branch below reports both and the
      // list is not handed out.
      status = kDownloadFailed;
      error = signature.problem;
    }
  }
  if (status == kDownloadFailed) WebCheckFailed(domain, error);
  if (status != kDownloadDone) return false;
  list = queue.prop_MemContentsAsString(1);
  return true;
}

// Fills the queue up to twice: with the signatures if keys demand them, then with the archives.
// Returns how many archives did not fail, which InstallArchives shows as its total.
int32_t clsQVUpdate::DownloadArchives(const std::string& domain, const TrustedKeys& keys,
                                      const std::vector<std::string>& paths) {
  frm_WebDownload& queue = *mWebDownload;
  const std::string downloads = GetAppFolder(AppFolderDownloads);
  if (keys.required()) {
    // The signatures first, beside where their archives go; a missing one refuses its archive.
    queue.A_ClearDownloadQueue();
    for (const auto& path : paths) {
      const std::string signature = downloads + "/" + BareName(path) + kSignatureSuffix;
      // A signature from an earlier run would otherwise stay when the new one cannot be fetched,
      // because the queue opens the file only after a 2xx answer.
      std::remove(signature.c_str());
      queue.A_QueueFileForDownload(WebUrl(domain, path + kSignatureSuffix), signature);
    }
    queue.A_DownloadFiles();
    WaitForDownloads(false);
  }
  Progress("");
  Title("Downloading Updates");
  // From here on the queue holds archives alone, so the numbers 1 to n mean the same below and in
  // InstallArchives.
  queue.A_ClearDownloadQueue();
  queue.prop_SuppressEvents(false);
  for (const auto& path : paths) {
    queue.A_QueueFileForDownload(WebUrl(domain, path), downloads + "/" + BareName(path));
  }
  queue.A_DownloadFiles();
  WaitForDownloads(false);

  Progress("");
  Title("Verifying downloads");
  const int32_t n = queue.prop_NumDownloadFiles();
  int32_t good = 0, failed = 0, instance = -1;
  std::string error;
  for (int32_t i = 1; i <= n; ++i) {
    Progress("Verifying download " + std::to_string(i) + " of " + std::to_string(n));
    if (queue.prop_DownloadFileStatus(i, error) != kDownloadFailed) {
      ++good;
      continue;
    }
    ++failed;
    // -1 means that no log record exists yet. The first failure opens one and each failure, the
    // first included, adds its text to it, so a run leaves one record.
    if (instance < 0) {
      instance = LogError("Error while downloading software updates from " + domain, {});
    }
    mErrorLog.A_AddErrorToInstance(instance, error);
  }
  if (failed > 0) {
    WaitForOK(std::to_string(failed) + " Download(s) Failed",
              std::string("One or more software updates could not be downloaded from the "
                          "Veltrane Instruments website. This ") +
                  kConnectionHint);
    ShowMode(DisplayCheckingWeb);
    Progress("");
    Title(std::to_string(good) + " Updates Downloaded Successfully, " + std::to_string(failed) +
          " Failed.");
    clock_.serveFor(kResultShownMs, nullptr);
  }
  return good;
}

std::pair<int32_t, int32_t> clsQVUpdate::InstallArchives(const TrustedKeys& keys,
                                                         int32_t downloaded) {
  int32_t installed = 0, notInstalled = 0;
  if (downloaded == 0) return {installed, notInstalled};
  frm_WebDownload& queue = *mWebDownload;
  Progress("");
  Title("Installing Updates...");
  int32_t instance = -1, j = 0;
  std::string error;
  for (int32_t i = 1; i <= queue.prop_NumDownloadFiles(); ++i) {
    // i is the place in the queue, j the number shown. If the second of three downloads failed,
    // the third is shown as "Installing 2 of 2".
    if (queue.prop_DownloadFileStatus(i, error) != kDownloadDone) continue;
    Progress("Installing " + std::to_string(++j) + " of " + std::to_string(downloaded));
    clock_.serveFor(kInstallPauseMs, nullptr);
    const MinisignVerdict signature = AcceptSignedFile(keys, queue.prop_DownloadedFileName(i));
    if (signature.valid && keys.required()) {
      Progress(queue.prop_DownloadedFileName_NoPath(i) + " signed: " + signature.trustedComment);
    }
    // Starts with the signature's problem and is handed to the import, so the log gets the reason
    // of whichever step refused the file. An archive whose signature is refused does not reach the
    // import.
    std::string failure = signature.problem;
    if (signature.valid &&
        mVersionDB->A_ImportVersionFromFile(queue.prop_DownloadedFileName(i), failure)) {
      ++installed;
      continue;
    }
    ++notInstalled;
    // Keyed by the place in the queue, not by the number shown in the progress text.
    mWebImportFailures[i] = failure;
    if (instance < 0) {
      instance = LogError(
          "Error while installing new firmware update " + queue.prop_DownloadedFileName_NoPath(i),
          {});
    }
    mErrorLog.A_AddErrorToInstance(instance, failure);
  }
  if (notInstalled > 0) {
    WaitForOK("Installation of firmware updates failed",
              "An error occured while installing one ore more software updates from the "
              "Veltrane Instruments website. This may be due to a corrupted download or "
              "possibly directory permission settings. For more information on the error "
              "click 'More Details' or click 'OK' to continue.");
  }
  return {installed, notInstalled};
}

}  // namespace qv

/*
 * Exercises web updating in layers: parsing status lines, judging web paths and domains, the
 * download queue, and then the controller's whole check against versions.txt. A table of answers
 * takes the server's place, and each answer is scheduled on a virtual clock, so delays are set in
 * virtual milliseconds. A controller check fetches the list, then the archives it names, then
 * installs them, and the tests read the outcome from recorded events, the error log and the
 * folders. An answer must be in the table before its request is made, because it is looked up at
 * that moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app_folders.h"
#include "archive.h"
#include "controller_bed.h"
#include "version_db.h"
#include "version_number.h"
#include "web_address.h"
#include "web_download.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// An HTTP client answering from a table, its answers arriving on the virtual clock.
class ScriptedHttp final : public HttpClient {
 public:
  // The defaults describe a successful plain text response after 10 ms, so a test sets just the
  // fields that differ. With fails set, code and text go to the error handler, and headers and
  // body are not used.
  struct Answer {
    std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    std::string body;
    bool fails = false;  // the client's error state instead of a response
    int32_t code = 0;
    std::string text;
    uint32_t delayMs = 10;
  };
  explicit ScriptedHttp(VirtualClock& clock) : clock_(clock) {}

  // An address without an entry gets a 404 through the completed handler, not the error handler,
  // so the caller has to read the status line to notice it.
  void Get(const std::string& url, int64_t maxBytes, Handlers handlers) override {
    requested.push_back(url);
    const auto it = answers.find(url);
    // The answer is copied here and captured by value below, so changing the table later doesn't
    // affect a request already under way.
    Answer a;
    if (it != answers.end()) {
      a = it->second;
    } else {
      a.headers = "HTTP/1.1 404 Not Found\r\n";
    }
    // An oversized answer becomes a client error before any byte is handed over. A body of exactly
    // maxBytes still passes.
    if (static_cast<int64_t>(a.body.size()) > maxBytes) {
      a.fails = true;
      a.code = 99;
      a.text = "too large";
    }
    // There is room for one handle, so Cancel reaches the most recent request only.
    pending_ = clock_.schedule(a.delayMs, [this, a, handlers] {
      if (a.fails) {
        handlers.error(a.code, a.text);
      } else {
        // The body has to be in place before the handler runs, since the handler may call ReadBody
        // at once.
        body_ = a.body;
        handlers.completed(a.headers);
      }
    });
  }
  // Hands out the front of the body and removes it, so repeated calls walk through it and an empty
  // string marks the end. With a limit of 2048, a body of 5000 bytes comes as 2048, 2048 and 904.
  std::string ReadBody(size_t maxBytes) override {
    // The size delivered is logged, not the size asked for, so the last chunk shows up as the
    // smaller number.
    reads.push_back(std::min(maxBytes, body_.size()));
    std::string chunk = body_.substr(0, maxBytes);
    body_.erase(0, chunk.size());
    return chunk;
  }
  void Cancel() override { clock_.cancel(pending_); }

  std::map<std::string, Answer> answers;
  std::vector<std::string> requested;
  std::vector<size_t> reads;

 private:
  VirtualClock& clock_;
  uint64_t pending_ = 0;
  std::string body_;
};

// The cases fix the fallbacks. Headers without a recognisable status line read as 500 with a fixed
// text, while a code that is no number reads as 0 and keeps its text. A missing text is empty, and
// double spaces inside a text survive.
TEST(StatusLine, CodeAndText) {
  struct Case {
    std::string headers;
    int32_t code;
    std::string text;
  };
  for (const Case& k : std::vector<Case>{
           {"HTTP/1.1 404 Not Found\r\nServer: x\r\n", 404, "Not Found"},
           {"", 500, "No HTTP Headers In Response"},
           {"HTTP/1.0 200", 200, ""},
           {"HTTP/1.1 200 OK", 200, "OK"},
           {"HTTP/1.1 503 Service  Unavailable", 503, "Service  Unavailable"},
           {"garbage", 500, "No HTTP Headers In Response"},
           {"HTTP/1.1 abc Odd", 0, "Odd"},
       }) {
    // No case expects these start values, so a parser that leaves an output untouched fails.
    int32_t code = -1;
    std::string text = "x";
    ParseStatusLine(k.headers, code, text);
    EXPECT_EQ(code, k.code) << k.headers;
    EXPECT_EQ(text, k.text) << k.headers;
  }
}

// A path is appended to the configured domain, so a path that could change the host is refused,
// such as one starting with @ or with two slashes. An @ or a ? after the single leading slash is
// accepted, because the host part has ended by then.
TEST(WebAddress, OnlyTheConfiguredHostIsEverReached) {
  for (const char* path :
       {"/fw/QV-3310_0001_14.zip", "/a@b/x.zip", "/x?y=1", "/x%20y.zip", "/~a/(1);b=2,3!.zip"}) {
    EXPECT_TRUE(IsSafeWebPath(path)) << path;
  }
  // Spaces, control characters, backslashes, braces and bytes beyond ASCII are refused too. A
  // percent sign needs two hex digits after it: /x%4 is one digit short, while /x%20y.zip above
  // passes.
  for (const char* path :
       {"", "/", "fw/x.zip", "@other.example/x.zip", "//other.example/x.zip",
        "https://other.example/x.zip", "/fw\\x.zip", "/fw x.zip", "/x#y", "/x\x01.zip", "/f}/x.zip",
        "/x^.zip", "/x%zz.zip", "/x%4", "/x\"y", "/x|y", "/\xE9.zip"}) {
    EXPECT_FALSE(IsSafeWebPath(path)) << path;
  }
  // A domain may carry a port, a folder and an http or https scheme in either letter case.
  for (const char* domain : {"www.veltrane.com", "127.0.0.1:8443", "www.veltrane.com/mirror",
                             "https://www.veltrane.com", "HTTP://127.0.0.1:8080/qv"}) {
    EXPECT_TRUE(IsValidWebDomain(domain)) << domain;
  }
  // A colon must be followed by a port made of digits: "host:" has none, host:8x has a letter in
  // it and host:123456 has more digits than a port can have. A scheme may appear once and needs
  // both slashes and a host after it.
  for (const char* domain :
       {"", "user@host", "host:", "host:123456", "host:8x", "host//x", "a b", "ftp://host",
        "http://", "https://user@host", "http:/host", "https://https://host"}) {
    EXPECT_FALSE(IsValidWebDomain(domain)) << domain;
  }
}

TEST(WebAddress, PlainHttpOnlyWhenAllowed) {
  struct Case {
    std::string domain;
    bool allowPlainHttp;
    std::string url;      // of "/x.zip"; "" when the domain is refused
    std::string problem;  // the beginning of it
  };
  for (const Case& k : std::vector<Case>{
           {"updates.example", false, "https://updates.example/x.zip", ""},
           {"updates.example", true, "https://updates.example/x.zip", ""},
           {"HTTPS://updates.example:8443", false, "https://updates.example:8443/x.zip", ""},
           {"http://mirror.lan:8080", false, "",
            "Plain HTTP to http://mirror.lan:8080 is not allowed; AllowPlainHttp=True in "
            "settings.dat allows it"},
           {"http://mirror.lan:8080", true, "http://mirror.lan:8080/x.zip", ""},
           {"Http://mirror.lan/qv", true, "http://mirror.lan/qv/x.zip", ""},
           {"ftp://mirror.lan", true, "",
            "The web update domain ftp://mirror.lan is not a valid host name"},
       }) {
    const std::string problem = WebDomainProblem(k.domain, k.allowPlainHttp);
    // Emptiness is compared separately because every text starts with an empty string, so the next
    // check alone would accept an unexpected problem.
    EXPECT_EQ(problem.empty(), k.problem.empty()) << k.domain << ": " << problem;
    EXPECT_TRUE(problem.starts_with(k.problem)) << k.domain << ": " << problem;
    // An address is built only from a domain that was accepted, which is why refused cases leave
    // url empty.
    if (problem.empty()) {
      EXPECT_EQ(WebUrl(k.domain, "/x.zip"), k.url) << k.domain;
    }
  }
}

// The order of the members matters: the client takes the clock and the queue takes the client, and
// members are built in the order of declaration.
class DownloadQueue : public AppFoldersTest {
 protected:
  VirtualClock clock_;
  ScriptedHttp http_{clock_};
  frm_WebDownload queue_{&http_};
  // Starts the batch and then serves the clock, with the end of the batch as the stop condition.
  // The limit of 60000 virtual ms keeps a batch that never ends from hanging the test.
  void Run() {
    queue_.A_DownloadFiles();
    clock_.serveFor(60000, [this] { return !queue_.prop_DownloadInProgress(); });
  }
};

// One batch mixes an entry kept in memory, an empty one, one written to a file, a client error and
// a 404. Entries are numbered from 1, and the empty one keeps its number while it stays waiting,
// so b.zip is entry 3 and not 2.
TEST_F(DownloadQueue, EntriesInMemoryAndInFiles) {
  http_.answers["https://h/a.txt"].body = std::string(5000, 'a');
  http_.answers["https://h/b.zip"].body = "zipbytes";
  http_.answers["https://h/c"].fails = true;
  http_.answers["https://h/c"].code = 7;
  http_.answers["https://h/c"].text = "Host unreachable";
  const std::string file = temp_.str() + "/b.zip";
  queue_.A_QueueFileForDownload("https://h/a.txt", "");
  queue_.A_QueueFileForDownload("", "");  // never fetched
  queue_.A_QueueFileForDownload("https://h/b.zip", file);
  queue_.A_QueueFileForDownload("https://h/c", "");
  queue_.A_QueueFileForDownload("https://h/missing", "");
  std::vector<std::pair<int32_t, int32_t>> statuses;
  int completes = 0;
  queue_.DownloadStatus = [&](int32_t i, int32_t n) { statuses.emplace_back(i, n); };
  queue_.DownloadComplete = [&] { ++completes; };
  Run();

  std::string error;
  EXPECT_EQ(queue_.prop_DownloadFileStatus(1, error), kDownloadDone);
  EXPECT_EQ(queue_.prop_MemContentLength(1), 5000);
  EXPECT_EQ(queue_.prop_DownloadFileStatus(2, error), kDownloadWaiting);
  EXPECT_EQ(queue_.prop_DownloadFileStatus(3, error), kDownloadDone);
  EXPECT_EQ(ReadFile(file), "zipbytes");
  EXPECT_EQ(queue_.prop_DownloadedFileName_NoPath(3), "b.zip");
  // A client error and an HTTP error status both end as failed but have messages of different
  // shape. Neither stops the batch, as entry 5 is still tried after entry 4 has failed.
  EXPECT_EQ(queue_.prop_DownloadFileStatus(4, error), kDownloadFailed);
  EXPECT_EQ(error, "Failed to download https://h/c : 7 Host unreachable");
  EXPECT_EQ(queue_.prop_DownloadFileStatus(5, error), kDownloadFailed);
  EXPECT_EQ(error, "Error while downloading https://h/missing: HTTP 404 - Not Found");
  // Index 6 is one past the last entry, and the queue reports it as a failure with a text of its
  // own.
  EXPECT_EQ(queue_.prop_DownloadFileStatus(6, error), kDownloadFailed);
  EXPECT_EQ(error, "Index out of bounds");
  // The first number is the entry's index and the second the count of entries with an address.
  // Five were queued and one is empty, so the total is 4 although the index runs to 5, and 2 is
  // skipped.
  EXPECT_EQ(statuses, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {3, 4}, {4, 4}, {5, 4}}));
  // Completion is signalled once for the batch, even with failures in it.
  EXPECT_EQ(completes, 1);
  // The body is read in chunks of at most 2048 bytes.
  EXPECT_EQ(http_.reads.front(), 2048u);
}

// The first body is one byte over the limit, so the client reports an error. The second answer is
// fine, but its target folder doesn't exist, so the failure comes from opening the file.
TEST_F(DownloadQueue, FailedFileLeavesNoPartialFile) {
  http_.answers["https://h/big.zip"].body = std::string(kMaxFileDownload + 1, 'x');
  const std::string file = temp_.str() + "/big.zip";
  queue_.A_QueueFileForDownload("https://h/big.zip", file);
  queue_.A_QueueFileForDownload("https://h/x.zip", temp_.str() + "/missing/x.zip");
  http_.answers["https://h/x.zip"].body = "x";
  Run();
  std::string error;
  EXPECT_EQ(queue_.prop_DownloadFileStatus(1, error), kDownloadFailed);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(queue_.prop_DownloadFileStatus(2, error), kDownloadFailed);
  EXPECT_TRUE(error.starts_with("Cannot open file for writing: ")) << error;
}

// An empty batch still signals completion, directly from A_DownloadFiles without the clock being
// served. With events suppressed the second call signals nothing, so the count stays at 1.
TEST_F(DownloadQueue, SuppressedEventsAndEmptyBatches) {
  int completes = 0;
  queue_.DownloadComplete = [&] { ++completes; };
  queue_.A_DownloadFiles();
  EXPECT_EQ(completes, 1);
  queue_.prop_SuppressEvents(true);
  queue_.A_DownloadFiles();
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(queue_.prop_DownloadInProgress());
}

class WebCheck : public ControllerBed {
 protected:
  void SetUp() override {
    ControllerBed::SetUp();
    state_.WebUpdateDomain = "updates.example";
  }
  // Builds the controller with the scripted client and then drops the events recorded during
  // construction, so a test sees just what its own calls cause. The next call replaces the
  // controller, which ends the reference returned here.
  clsQVUpdate& CreateWithHttp() {
    ControllerEnvironment env = Environment();
    env.http = &http_;
    controller_ = std::make_unique<clsQVUpdate>(std::move(env));
    recorded_.Clear();
    return *controller_;
  }
  void VersionsTxt(const std::string& text) {
    http_.answers["https://updates.example/versions.txt"].body = text;
  }
  // A healthy archive of a QV-3310 version, as its bytes.
  std::string ArchiveBytes(int32_t image) {
    // The image number names both the folder and the zip, so several archives built in one test
    // don't mix.
    const std::string folder = temp_.str() + "/scratch/" + std::to_string(image);
    PackageContents contents = TypicalPackage(1);
    contents.image = image;
    MakeVersion(folder, contents);
    std::string list;
    // The archive call takes its members as full paths, each ended by CR LF.
    for (const auto& e : fs::directory_iterator(folder)) list += e.path().string() + "\r\n";
    const std::string path = temp_.str() + "/scratch/" + std::to_string(image) + ".zip";
    std::string error;
    EXPECT_TRUE(A_CreateArchive(path, list, error, false)) << error;
    return ReadFile(path);
  }
  // A check shows several titles in turn, and the latest one tells how it ended. The result is
  // empty when none was shown.
  std::string Title() const {
    const auto titles = recorded_.Titles();
    return titles.empty() ? "" : titles.back();
  }
  std::vector<std::string> NewVersionMessages() const {
    std::vector<std::string> texts;
    for (const auto& e : recorded_.Of<events::NewVersionMessage>()) texts.push_back(e.text);
    return texts;
  }
  // The one error display shown, as "title | message".
  std::string ErrorShown() const {
    const auto shown = recorded_.Of<events::ErrorShown>();
    // This fails on a missing display as well as on a repeated one. The test goes on after a
    // failed EXPECT, so the next line still has to guard against an empty list.
    EXPECT_EQ(shown.size(), 1u);
    return shown.empty() ? "" : shown[0].title + " | " + shown[0].message;
  }
  // The clock belongs to the base class, so it exists before this member takes a reference to it.
  ScriptedHttp http_{clock_};
};

// The offered versions are derived from the running one, so the test holds for any program
// version. With a major number of 2 they are 3.3.0 and 3.4.2. The message and both addresses come
// from the second section, which is the last and also the highest.
TEST_F(WebCheck, NewerReleaseOfTheProgram) {
  auto& c = CreateWithHttp();
  VersionNumber v;
  ParseVersion(ProgramVersionString(), v);
  const std::string same = ProgramVersionString();
  const std::string newer1 = std::to_string(v.Major + 1) + ".3.0";
  const std::string newer2 = std::to_string(v.Major + 1) + ".4.2";
  std::vector<std::string> paths;
  EXPECT_TRUE(c.ParseVersionsList("[QV-Update]\r\nSoftVrs=" + newer1 +
                                      "\r\nInfoPageURL=/i1\r\nDownloadURL=/d1\r\n[QV-Update]\r\n"
                                      "SoftVrs=" +
                                      newer2 + "\r\nInfoPageURL=/i2\r\nDownloadURL=/d2\r\n",
                                  paths));
  EXPECT_EQ(NewVersionMessages().back(),
            "Version " + newer2 +
                " of this application is now available for download! Click here for more "
                "information");
  EXPECT_EQ(c.NewVersionInfoURL(), "/i2");
  EXPECT_EQ(c.NewVersionDownloadURL(), "/d2");

  recorded_.Clear();
  // The program's own version is not newer, so the result is false and an empty message is sent in
  // place of the earlier one.
  EXPECT_FALSE(c.ParseVersionsList("[QV-Update]\r\nSoftVrs=" + same + "\r\n", paths));
  EXPECT_EQ(NewVersionMessages(), std::vector<std::string>{""});

  // The click still offers the addresses from the first list, since a list with nothing newer
  // doesn't clear them.
  c.GetNewerVersionClick();
  ASSERT_EQ(dialogs_.newVersionLinks.size(), 1u);
  EXPECT_EQ(dialogs_.newVersionLinks[0], (std::pair<std::string, std::string>{"/i2", "/d2"}));
}

// Versions 14 and 15 are both held, but 15 lacks a file. The list mixes wanted archives with
// unusable entries: an image number with a letter, an unknown model, a wrong extension, an empty
// middle part, other hosts, and a path with a space in front.
TEST_F(WebCheck, ArchivesToFetch) {
  AddVersion(1, 14);
  AddVersion(1, 15);
  fs::remove(GetAppFolder(AppFolderVersions) + "/QV-3310/0001/15/BOOT.X");  // unhealthy
  auto& c = CreateWithHttp();
  std::vector<std::string> paths;
  c.ParseVersionsList(
      "[QV-3360]\r\nUpdate=/fw/QV-3360_0001_3.zip\r\n"
      "[QV-3310]\r\nUpdate=/fw/QV-3310_0001_14.zip\r\nUpdate=/fw/QV-3310_0001_15.zip\r\n"
      "Update=/fw/QV-3310_0001_16_Beta.zip\r\nUpdate=/fw/QV-3310_0001_1a.zip\r\n"
      "Update=/fw/readme.txt\r\nUpdate=/fw/QV-9999_0001_14.zip\r\n"
      "Update=@other.example/QV-3310_0001_17.zip\r\n"
      "Update=//other.example/QV-3310_0001_17.zip\r\n"
      "Update=https://other.example/QV-3310_0001_17.zip\r\n"
      "Update=/fw/QV-3310_0001_17.txt\r\nUpdate=/fw/QV-3310__17.zip\r\n"
      "[QV-4480]\r\nUpdate=/fw/QV-4480_0001_2.zip\r\n[qv-3310]\r\nupdate=/fw/"
      "QV-3310_0001_18.zip\r\n"
      "Update= /fw/QV-3310_0001_19.zip\r\n",
      paths);
  // Image 14 is left out because a healthy copy is held, while 15 is fetched again to replace the
  // damaged one. Section and key names match in any letter case, which brings in 18. The result is
  // grouped by model in a fixed order, so QV-3360 comes last although the list names it first.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/fw/QV-3310_0001_15.zip", "/fw/QV-3310_0001_16_Beta.zip",
                                      "/fw/QV-3310_0001_18.zip", "/fw/QV-4480_0001_2.zip",
                                      "/fw/QV-3360_0001_3.zip"}));
}

// With no entry in the answer table the list itself gets a 404. The log then holds one error,
// whose heading names the domain and whose message is the queue's own text.
TEST_F(WebCheck, VersionsListThatCannotBeFetched) {
  auto& c = CreateWithHttp();
  c.CheckWebForUpdates();
  ASSERT_EQ(c.Errors().prop_NumErrors(), 1);
  LogTime time{};
  int32_t count = 0;
  EXPECT_EQ(c.Errors().A_GetErrorInfo(1, time, count),
            "Error while checking updates.example for software updates");
  EXPECT_EQ(c.Errors().A_GetErrorMsgs(1, 1),
            "Error while downloading https://updates.example/versions.txt: HTTP 404 - Not Found");
  EXPECT_TRUE(ErrorShown().starts_with(
      "Error Occurred While Checking For Updates | An error occured while getting version "
      "information from the Veltrane Instruments website. This may be due"));
  // The error display interrupts the web check, and the checking mode returns after it.
  EXPECT_EQ(recorded_.Modes(),
            (std::vector<DisplayMode>{DisplayCheckingWeb, DisplayError, DisplayCheckingWeb}));
}

TEST_F(WebCheck, PlainHttpDomainIsReachedOnlyWhenAllowed) {
  state_.WebUpdateDomain = "http://updates.example";
  http_.answers["http://updates.example/versions.txt"].body = "[QV-3310]\r\n";
  // Each pass builds a new controller, so the error logged in the refused pass doesn't count in
  // the allowed one.
  for (const bool allowed : {false, true}) {
    state_.AllowPlainHttp = allowed;
    http_.requested.clear();
    auto& c = CreateWithHttp();
    c.CheckWebForUpdates();
    if (allowed) {
      EXPECT_EQ(http_.requested, std::vector<std::string>{"http://updates.example/versions.txt"});
      EXPECT_EQ(Title(), "No Updates Available");
      EXPECT_EQ(c.Errors().prop_NumErrors(), 0);
      continue;
    }
    // The domain is judged before anything is sent, so the refusal leaves no request behind and
    // its reason becomes the log message.
    EXPECT_TRUE(http_.requested.empty());
    ASSERT_EQ(c.Errors().prop_NumErrors(), 1);
    EXPECT_EQ(c.Errors().A_GetErrorMsgs(1, 1),
              "Plain HTTP to http://updates.example is not allowed; AllowPlainHttp=True in "
              "settings.dat allows it");
    EXPECT_TRUE(ErrorShown().starts_with("Error Occurred While Checking For Updates | "));
  }
}

TEST_F(WebCheck, NothingNew) {
  auto& c = CreateWithHttp();
  // A section without Update lines is still a complete list, so the check ends as nothing new and
  // not as an error.
  VersionsTxt("[QV-3310]\r\n");
  c.CheckWebForUpdates();
  EXPECT_EQ(Title(), "No Updates Available");
  EXPECT_EQ(recorded_.Progress().back(), "No new updates are available at this time");
  EXPECT_EQ(recorded_.Of<events::AnimationStopped>().size(), 1u);
  EXPECT_EQ(http_.requested, std::vector<std::string>{"https://updates.example/versions.txt"});
}

TEST_F(WebCheck, DownloadsAndInstalls) {
  auto& c = CreateWithHttp();
  VersionsTxt(
      "[QV-3310]\r\nUpdate=/fw/QV-3310_0001_104.zip\r\nUpdate=/fw/QV-3310_0001_105.zip\r\n");
  http_.answers["https://updates.example/fw/QV-3310_0001_104.zip"].body = ArchiveBytes(104);
  const std::string truncated = ArchiveBytes(105);
  // Half an archive still arrives as a successful download, so the damage comes to light during
  // installation and not in the queue.
  http_.answers["https://updates.example/fw/QV-3310_0001_105.zip"].body =
      truncated.substr(0, truncated.size() / 2);
  c.CheckWebForUpdates();

  // The intact archive is installed although the other one fails, and its zip stays in the
  // downloads folder.
  EXPECT_NE(c.VersionDB().prop_GetVersionBySearch(1, "0001", 104, ""), nullptr);
  EXPECT_TRUE(fs::exists(GetAppFolder(AppFolderDownloads) + "/QV-3310_0001_104.zip"));
  EXPECT_EQ(Title(), "1 Updates Installed Successfully, 1 Failed.");
  std::vector<std::string> downloads;
  // Other stages report progress too, so the texts are filtered by their beginning before the
  // order is compared.
  for (const auto& text : recorded_.Progress()) {
    if (text.starts_with("Download")) downloads.push_back(text);
  }
  EXPECT_EQ(downloads, (std::vector<std::string>{"Downloading 1 of 2", "Downloading 2 of 2",
                                                 "Download Complete"}));
  ASSERT_EQ(c.Errors().prop_NumErrors(), 1);
  LogTime time{};
  int32_t count = 0;
  EXPECT_EQ(c.Errors().A_GetErrorInfo(1, time, count),
            "Error while installing new firmware update QV-3310_0001_105.zip");
  EXPECT_TRUE(ErrorShown().starts_with("Installation of firmware updates failed | "));
}

// Neither archive has an answer, so both end as 404 and there is nothing to install.
TEST_F(WebCheck, AllDownloadsFailed) {
  auto& c = CreateWithHttp();
  VersionsTxt(
      "[QV-3310]\r\nUpdate=/fw/QV-3310_0001_104.zip\r\nUpdate=/fw/QV-3310_0001_105.zip\r\n");
  c.CheckWebForUpdates();
  // The installation's title follows this one, so it is counted among all the titles instead of
  // being read as the last.
  EXPECT_EQ(std::ranges::count(recorded_.Titles(), "0 Updates Downloaded Successfully, 2 Failed."),
            1);
  EXPECT_EQ(Title(), "0 Updates Installed Successfully");
  ASSERT_EQ(c.Errors().prop_NumErrors(), 1);
  LogTime time{};
  int32_t count = 0;
  EXPECT_EQ(c.Errors().A_GetErrorInfo(1, time, count),
            "Error while downloading software updates from updates.example");
  // Both failures are messages of a single log entry, which is why there is one error with a count
  // of 2.
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(ErrorShown().starts_with("2 Download(s) Failed | "));
}

// The answer is due at 10000 ms and the click comes at 3000 ms. Cancelling is not an error, so
// nothing is logged or shown and the queue is emptied. Serving another 20000 ms passes the
// original due time, so a callback left on the clock would still run and show itself.
TEST_F(WebCheck, CancelWhileFetchingTheVersionsList) {
  auto& c = CreateWithHttp();
  VersionsTxt("[QV-3310]\r\nUpdate=/fw/QV-3310_0001_104.zip\r\n");
  http_.answers["https://updates.example/versions.txt"].delayMs = 10000;
  // The click has to be scheduled first, because the check serves the clock itself and returns
  // only when it has ended.
  clock_.schedule(3000, [&c] { c.BtnCancelClick(); });
  c.CheckWebForUpdates();
  EXPECT_EQ(c.Errors().prop_NumErrors(), 0);
  EXPECT_TRUE(recorded_.Of<events::ErrorShown>().empty());
  EXPECT_EQ(c.WebDownload().prop_NumDownloadFiles(), 0);
  EXPECT_FALSE(c.WebDownload().prop_DownloadInProgress());
  clock_.serveFor(20000, nullptr);  // the abandoned answer never arrives
  EXPECT_EQ(c.WebDownload().prop_NumDownloadFiles(), 0);
}

}  // namespace
}  // namespace qv::test

// The web client against a real server on loopback: HTTPS with a certificate made for the test,
// trusted only through QVUPDATE_CA_FILE.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "clock.h"
#include "device_types.h"
#include "qt_event_pump.h"
#include "qt_http_client.h"
#include "run_program.h"
#include "sim_process.h"
#include "temp_dir.h"
#include "version_package.h"
#include "web_download.h"

namespace qv::test {
namespace {

// Exercises the web client over loopback in two ways: Fetch runs the download queue inside the
// test process, and WebCheck runs qvtool as a program of its own. SetUp makes a certificate and
// starts a server on the files under root/ of a temporary folder, and domain_ and base_ hold its
// address only after that. A test writes root/versions.txt and its archives, starts a download or
// a check, then compares the messages, the files left on disk and the server's request log.
// Reading that log also empties it, so the place of each Requests call decides which requests a
// test sees.
class QtHttp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps referring to argc and argv for as long as it lives, so these are
    // static and not locals of this call.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
  }
  void SetUp() override {
    const auto made =
        RunProgram("/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                        dir_.str() + "/key.pem", "-out", dir_.str() + "/cert.pem",
                                        "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                        "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    // A fatal failure here or at the ready() check makes gtest skip the test body, so no test runs
    // without a certificate and a server.
    ASSERT_EQ(made.exitCode, 0) << made.err;
    dir_.write("root/versions.txt", "[QV-3310]\r\n");
    server_ = StartServer("https",
                          {"--cert", dir_.str() + "/cert.pem", "--key", dir_.str() + "/key.pem"});
    ASSERT_TRUE(server_->ready());
    // No port is passed to the server; its number is known only from the port file, which is read
    // after ready().
    domain_ = "127.0.0.1:" + ReadFile(dir_.str() + "/https.port");
    base_ = "https://" + domain_;
    setenv("QVUPDATE_CA_FILE", (dir_.str() + "/cert.pem").c_str(), 1);
    // Short limits keep the /stall and /trickle cases quick. The 700 also stands in the message
    // expected for /stall, so the two must change together.
    setenv("QVUPDATE_HTTP_TIMEOUT_MS", "700", 1);
    setenv("QVUPDATE_HTTP_LOW_SPEED_TIME_MS", "1500", 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so what SetUp put there would otherwise reach
    // later tests. Unsetting a name that a test has already removed does no harm.
    unsetenv("QVUPDATE_CA_FILE");
    unsetenv("QVUPDATE_HTTP_TIMEOUT_MS");
    unsetenv("QVUPDATE_HTTP_LOW_SPEED_TIME_MS");
  }
  // The loopback server over root/, named for its port and request log files.
  std::unique_ptr<SimProcess> StartServer(const std::string& name, std::vector<std::string> args) {
    const std::vector<std::string> common{"--root",      dir_.str() + "/root",
                                          "--port-file", dir_.str() + "/" + name + ".port",
                                          "--log",       dir_.str() + "/" + name + ".log"};
    // The common options go in front of the caller's. The port and log files carry the server's
    // name, so two servers over the same root/ can be told apart.
    args.insert(args.begin(), common.begin(), common.end());
    return std::make_unique<SimProcess>(HTTPS_SERVER, args);
  }
  // The paths the server was asked for since the last call.
  std::vector<std::string> Requests(const std::string& name = "https") {
    const std::string log = dir_.str() + "/" + name + ".log";
    // No log means that nothing was asked, so a server that was never contacted gives an empty
    // list and not an error.
    if (!std::filesystem::exists(log)) return {};
    std::vector<std::string> paths;
    std::istringstream lines(ReadFile(log));
    for (std::string line; std::getline(lines, line);) paths.push_back(line);
    // Removing the log is what makes the next call start afresh; a test can call Requests() just
    // to drop what came before.
    std::filesystem::remove(log);
    return paths;
  }
  // Fetches the path into memory; the entry's status and message.
  int32_t Fetch(const std::string& url, std::string& message, std::string* body = nullptr) {
    // Client and queue are new for each call, so the file is entry 1 of its queue. The queue holds
    // a pointer to the client and is declared after it, so it is destroyed first.
    QtHttpClient client;
    frm_WebDownload queue(&client);
    queue.A_QueueFileForDownload(url, "");
    queue.A_DownloadFiles();
    // Events are served until the queue is idle; the limit keeps a transfer that never ends from
    // hanging the suite.
    clock_.serveFor(20000, [&] { return !queue.prop_DownloadInProgress(); });
    if (body) *body = queue.prop_MemContentsAsString(1);
    return queue.prop_DownloadFileStatus(1, message);
  }
  // Packs a version of the model with qvtool into root/fw; its path on the server.
  std::string PackArchive(int32_t type, int32_t image) {
    PackageContents contents = TypicalPackage(type);
    contents.image = image;
    const std::string folder =
        dir_.str() + "/build/" + DeviceTypeName(type) + "/" + std::to_string(image);
    MakeVersion(folder, contents);
    const auto packed =
        RunProgram(QVTOOL_PATH, {"archive", "create", folder, dir_.str() + "/root/fw"});
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(packed.exitCode, 0) << packed.err;
    // Type 1 with image 104 gives /fw/QV-3310_0001_104.zip. The name is put together here and not
    // read from qvtool's output, so it must match what the archive command writes.
    return "/fw/" + DeviceTypeName(type) + "_0001_" + std::to_string(image) + ".zip";
  }
  // qvtool web check with its per-user folders under data/.
  ProgramResult WebCheck(const std::string& data, std::vector<std::string> args) {
    args.insert(args.begin(), {"web", "check"});
    // The data folder decides what the check already knows: a new name starts with an empty
    // database, and a repeated one continues from the check before. The offscreen platform needs
    // no display.
    return RunProgram(QVTOOL_PATH, args,
                      {{"XDG_DATA_HOME", dir_.str() + "/" + data},
                       {"QVUPDATE_CA_FILE", dir_.str() + "/cert.pem"},
                       {"QT_QPA_PLATFORM", "offscreen"}});
  }
  // The file names in a folder of the per-user data, sorted.
  std::vector<std::string> FilesIn(const std::string& data, const std::string& folder) {
    std::vector<std::string> names;
    const std::string path = dir_.str() + "/" + data + "/Veltrane/qvUpdate/" + folder;
    // A folder that was never made counts as empty, so a test can expect no files without caring
    // which of the two it is.
    if (!std::filesystem::exists(path)) return names;
    for (const auto& e : std::filesystem::directory_iterator(path)) {
      names.push_back(e.path().filename().string());
    }
    // A directory iterator gives no set order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  static QCoreApplication* app_;
  // Members are destroyed in reverse order: server_ goes before the folder it serves from, and
  // clock_ before the pump it points to.
  TempDir dir_;
  std::unique_ptr<SimProcess> server_;
  std::string domain_;  // host:port
  std::string base_;    // https://host:port
  QtEventPump pump_;
  SystemClock clock_{&pump_};
};
QCoreApplication* QtHttp::app_ = nullptr;

TEST_F(QtHttp, FetchesOverVerifiedHttps) {
  std::string message, body;
  // This passes only with the certificate file named in SetUp; the test of untrusted certificates
  // fetches the same address without it and fails.
  EXPECT_EQ(Fetch(base_ + "/versions.txt", message, &body), kDownloadDone) << message;
  EXPECT_EQ(body, "[QV-3310]\r\n");
}

TEST_F(QtHttp, ServerAnswersAndMisbehaviour) {
  struct Case {
    std::string path;
    int32_t status;
    std::string message;  // the beginning of it
  };
  // An answer with an HTTP status reads "Error while downloading" and a transfer given up reads
  // "Failed to download" with a code from 1001 up. Only the beginning is compared, so the empty
  // text of /http10 matches anything and that case rests on its status.
  for (const Case& k : std::vector<Case>{
           {"/missing.zip", kDownloadFailed,
            "Error while downloading " + base_ + "/missing.zip: HTTP 404 - File not found"},
           {"/http10", kDownloadDone, ""},
           {"/close", kDownloadFailed,
            "Error while downloading " + base_ + "/close: HTTP 500 - No HTTP Headers In Response"},
           {"/stall", kDownloadFailed,
            "Failed to download " + base_ + "/stall : 1002 No data received for 700 ms"},
           {"/big", kDownloadFailed, "Failed to download " + base_ + "/big : 1001 The download"},
           {"/to-http", kDownloadFailed, "Failed to download " + base_ + "/to-http : "},
           {"/short", kDownloadFailed,
            "Failed to download " + base_ +
                "/short : 1005 Short transfer: 10 of 1000 bytes received"},
           // Never silent for the 700 ms time-out, but far below 1 KiB/s over 1.5 s.
           {"/trickle", kDownloadFailed,
            "Failed to download " + base_ + "/trickle : 1004 Transfer too slow: "},
       }) {
    std::string message;
    EXPECT_EQ(Fetch(base_ + k.path, message), k.status) << k.path << ": " << message;
    EXPECT_TRUE(message.starts_with(k.message)) << k.path << ": " << message;
  }
}

// A redirect is followed only on the configured scheme, host and port; nothing is asked of any
// other address, not even the same server under another name.
TEST_F(QtHttp, RedirectsStayOnTheConfiguredOrigin) {
  // The second server has the same certificate and files and differs only in its port, so neither
  // trust nor a missing file can explain a refusal.
  const auto other =
      StartServer("other", {"--cert", dir_.str() + "/cert.pem", "--key", dir_.str() + "/key.pem"});
  ASSERT_TRUE(other->ready());
  const std::string port = ReadFile(dir_.str() + "/https.port");
  const std::string otherPort = ReadFile(dir_.str() + "/other.port");
  struct Case {
    std::string target;
    bool followed;
  };
  for (const Case& k : std::vector<Case>{
           {base_ + "/versions.txt", true},
           {"/versions.txt", true},
           {"https://localhost:" + port + "/versions.txt", false},
           {"https://127.0.0.1:" + otherPort + "/versions.txt", false},
           {"http://127.0.0.1:" + port + "/versions.txt", false},
       }) {
    // Drops the requests of the case before, so the lists below hold this case's alone.
    Requests();
    // The target is appended as it is: "/versions.txt" gives /redirect-to//versions.txt, and the
    // log is expected to show that double slash too.
    const std::string url = base_ + "/redirect-to/" + k.target;
    std::string message, body;
    const int32_t status = Fetch(url, message, &body);
    if (k.followed) {
      EXPECT_EQ(status, kDownloadDone) << k.target << ": " << message;
      EXPECT_EQ(body, "[QV-3310]\r\n");
      EXPECT_EQ(Requests(),
                (std::vector<std::string>{"/redirect-to/" + k.target, "/versions.txt"}));
    } else {
      EXPECT_EQ(status, kDownloadFailed) << k.target;
      // The address appears twice because the queue's prefix names the file asked for and the
      // reason names where the redirect came from.
      EXPECT_EQ(message, "Failed to download " + url + " : 1003 Redirect from " + url + " to " +
                             k.target +
                             " refused: only the same scheme, host and port are followed");
      EXPECT_EQ(Requests(), std::vector<std::string>{"/redirect-to/" + k.target}) << k.target;
    }
  }
  EXPECT_TRUE(Requests("other").empty());
}

// One check as a script reads it: the newer release with its links, each archive downloaded
// and imported or not, and only this check's failures, from a versions.txt with LF line ends.
TEST_F(QtHttp, QvtoolWebCheckReportsWhatThisCheckDid) {
  const std::string good = PackArchive(1, 104);
  // The file starts like a zip archive but holds only filler after that, so it downloads well and
  // then fails to import.
  dir_.write("root/fw/QV-3310_0001_109.zip", std::string("PK\x03\x04", 4) + std::string(500, 'z'));
  const std::string port = ReadFile(dir_.str() + "/https.port");
  // The address ends in the good archive's name, so the entry is tried and fails at the redirect,
  // not because of its name.
  const std::string elsewhere = "/redirect-to/https://localhost:" + port + good;
  // The three Update entries bring one outcome each: imported, downloaded but not imported, and
  // failed to download. The last two make the exit code 1.
  dir_.write("root/versions.txt",
             "[QV-Update]\nSoftVrs=99.0.0\nInfoPageURL=/info.html\n"
             "DownloadURL=/setup.bin\n[QV-3310]\nUpdate=" +
                 good + "\nUpdate=/fw/QV-3310_0001_109.zip\nUpdate=" + elsewhere + "\n");
  // A corrupt version already in the database is logged at start, not by the check.
  dir_.write("data/Veltrane/qvUpdate/Versions/QV-4480/0001/200/setup.dat", "[DEVICE]\r\n");
  const auto text = WebCheck("data", {"--domain", domain_});
  EXPECT_EQ(text.exitCode, 1) << text.out << text.err;
  for (const std::string& line :
       {"Version 99.0.0 of this program is available: " + base_ + "/info.html  " + base_ +
            "/setup.bin\n",
        "Downloaded and imported " + base_ + good + "\n",
        "Downloaded but not imported " + base_ + "/fw/QV-3310_0001_109.zip: ",
        "Failed to download " + base_ + elsewhere + ": Failed to download " + base_ + elsewhere +
            " : 1003 Redirect from "}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
  EXPECT_EQ(text.err.find("Corrupted Firmware Versions Detected"), std::string::npos) << text.err;
  EXPECT_EQ(FilesIn("data", "Versions/QV-3310/0001"), std::vector<std::string>{"104"});

  // The same data folder is used again with a list that names no archives. The failures of the
  // first check must not be counted again, so this one reports 0 and exits with 0.
  dir_.write("root/versions.txt", "[QV-Update]\nSoftVrs=99.0.0\nInfoPageURL=/info.html\n");
  const auto json = WebCheck("data", {"--domain", domain_, "--json"});
  EXPECT_EQ(json.exitCode, 0) << json.out << json.err;
  // The JSON gives the info link as versions.txt has it, "/info.html", while the text output above
  // puts the server's address in front.
  for (const char* field : {R"("newerRelease": "99.0.0")", R"("newerReleaseInfo": "/info.html")",
                            R"("failures": 0)", R"("downloads": [)"}) {
    EXPECT_NE(json.out.find(field), std::string::npos) << field << "\n" << json.out;
  }
}

TEST_F(QtHttp, OtherSchemesAndUntrustedCertificatesAreRefused) {
  std::string message;
  // The scheme alone decides here, so it does not matter whether anything answers at these
  // addresses.
  for (const char* url : {"ftp://127.0.0.1:1/versions.txt", "file:///etc/passwd"}) {
    EXPECT_EQ(Fetch(url, message), kDownloadFailed) << url;
    EXPECT_NE(message.find("Only http and https addresses are fetched"), std::string::npos)
        << message;
  }
  // The server and its certificate stay the same and only the trust is taken away, so the failure
  // must come from verification. This stands last because the rest of the test runs without the
  // setting.
  unsetenv("QVUPDATE_CA_FILE");
  EXPECT_EQ(Fetch(base_ + "/versions.txt", message), kDownloadFailed);
  EXPECT_NE(message.find("SSL"), std::string::npos) << message;
}

TEST_F(QtHttp, QvtoolWebCheckFillsAnEmptyDatabaseOnce) {
  std::string sections;
  for (int32_t type : {1, 2, 3}) {
    sections += "[" + DeviceTypeName(type) + "]\r\nUpdate=" + PackArchive(type, 103) + "\r\n";
  }
  // The second QV-3310 section names an archive on another host. It is passed over without a
  // failure or a line of output, which is why the exit code stays 0 and just three lines are
  // counted below.
  dir_.write("root/versions.txt", sections + "[QV-3310]\r\nUpdate=//elsewhere/x.zip\r\n");
  const auto first = WebCheck("data", {"--domain", domain_});
  EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
  for (const char* model : {"QV-3310", "QV-4480", "QV-3360"}) {
    EXPECT_TRUE(std::filesystem::exists(dir_.str() + "/data/Veltrane/qvUpdate/Versions/" + model +
                                        "/0001/103/setup.dat"))
        << model << "\n"
        << first.out << first.err;
  }
  EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 3) << first.out;
  // The same data folder now holds version 103 of all three models, so an unchanged list brings
  // nothing.
  const auto second = WebCheck("data", {"--domain", domain_});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "Nothing new\n");
}

// A plain server on the same files is reached only with the user's permission.
TEST_F(QtHttp, PlainHttpOnlyWhenAllowed) {
  const std::string archive = PackArchive(1, 104);
  dir_.write("root/versions.txt", "[QV-3310]\r\nUpdate=" + archive + "\r\n");
  const auto plain = StartServer("http", {});
  ASSERT_TRUE(plain->ready());
  // The scheme is part of the domain here, unlike domain_, which is a bare host:port and is
  // reached over HTTPS.
  const std::string domain = "http://127.0.0.1:" + ReadFile(dir_.str() + "/http.port");

  const auto refused = WebCheck("refused", {"--domain", domain});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Plain HTTP to " + domain + " is not allowed"), std::string::npos)
      << refused.err;
  // The refusal comes before any request is sent, versions.txt included.
  EXPECT_TRUE(Requests("http").empty());
  EXPECT_TRUE(FilesIn("refused", "Versions/QV-3310/0001").empty());

  // A separate data folder, so nothing from the refused check can affect this one.
  const auto allowed = WebCheck("allowed", {"--domain", domain, "--allow-plain-http"});
  EXPECT_EQ(allowed.exitCode, 0) << allowed.out << allowed.err;
  EXPECT_EQ(Requests("http"), (std::vector<std::string>{"/versions.txt", archive}));
  EXPECT_EQ(FilesIn("allowed", "Versions/QV-3310/0001"), std::vector<std::string>{"104"});
}

// Whatever versions.txt holds, only well-named archives on the configured host are fetched,
// nothing but them lands in Temp/Downloads, and only healthy ones are imported.
TEST_F(QtHttp, HostileVersionsListsAreContained) {
  const std::string good = PackArchive(1, 104);
  // A byte-for-byte copy of the good archive, so only its .zip.txt name can keep it from being
  // fetched.
  dir_.write("root/fw/QV-3310_0001_105.zip.txt", ReadFile(dir_.str() + "/root" + good));
  dir_.write("root/fw/QV-3310_0001_109.zip", std::string("PK\x03\x04", 4) + std::string(500, 'z'));
  // A formula fills this with the same bytes on every run, so a failure can be repeated. The
  // lengths 19 and 3 are passed along because a string built from a bare literal would end at its
  // first NUL.
  std::string binary;
  for (int i = 0; i < 64 * 1024; ++i) binary += static_cast<char>((i * 7919) >> 3);
  // A section and an entry each cut by a NUL byte.
  binary += std::string("[QV-3310]\0\r\nUpdate=", 19) + good + std::string("\0\r\n", 3);
  std::string manyLines;
  for (int i = 0; i < 50000; ++i) manyLines += "[QV-3310]\r\nUpdate=\r\n";  // 1,000,000 bytes
  // A valid entry followed by a full kMaxMemoryDownload of filler, so the list is over the limit
  // by the length of that entry. The archive must not be requested although its line arrives
  // first.
  const std::string oversize =
      "[QV-3310]\r\nUpdate=" + good + "\r\n" + std::string(kMaxMemoryDownload, ';');
  // Of the seven entries, 104, 109 and 110 are requested. The others fall to the .zip.txt ending,
  // the backslash path, the address starting with // (although it names the configured host) and
  // the control character.
  const std::string mixed = "[QV-3310]\r\nUpdate=" + good +
                            "\r\nUpdate=/fw/QV-3310_0001_105.zip.txt\r\n"
                            "Update=/fw/..\\QV-3310_0001_106.zip\r\n"
                            "Update=//" +
                            domain_ +
                            "/fw/QV-3310_0001_107.zip\r\n"
                            "Update=/fw/QV-3310_0001_108\x01.zip\r\n"
                            "Update=/fw/QV-3310_0001_109.zip\r\n"
                            "Update=/huge/QV-3310_0001_110.zip\r\n";
  struct Case {
    std::string name;
    std::string versionsTxt;
    int exitCode;
    std::string printed;  // found in the output or the error log
    std::vector<std::string> requested;
    std::vector<std::string> downloads;  // what Temp/Downloads holds afterwards
    std::vector<std::string> imported;   // the QV-3310 versions in the database
  };
  // Each case's name is also its data folder, so every case starts with an empty database.
  for (const Case& k : std::vector<Case>{
           {"oversize",
            oversize,
            1,
            "The download is larger than 1048576 bytes",
            {"/versions.txt"},
            {},
            {}},
           {"binary", binary, 0, "Nothing new", {"/versions.txt"}, {}, {}},
           {"lines", manyLines, 0, "Nothing new", {"/versions.txt"}, {}, {}},
           {"mixed",
            mixed,
            1,
            "Error while installing new firmware update QV-3310_0001_109.zip",
            {"/versions.txt", good, "/fw/QV-3310_0001_109.zip", "/huge/QV-3310_0001_110.zip"},
            {"QV-3310_0001_104.zip", "QV-3310_0001_109.zip"},
            {"104"}},
       }) {
    dir_.write("root/versions.txt", k.versionsTxt);
    Requests();
    const auto result = WebCheck(k.name, {"--domain", domain_});
    EXPECT_EQ(result.exitCode, k.exitCode) << k.name << "\n" << result.out << result.err;
    // The text may be in the normal output or in the error log, so both are searched together.
    EXPECT_NE((result.out + result.err).find(k.printed), std::string::npos)
        << k.name << "\n"
        << result.out << result.err;
    // The whole list is compared in order, so one request too many fails the case just as a
    // missing one does.
    EXPECT_EQ(Requests(), k.requested) << k.name;
    // In "mixed", 109 stays here although its import failed, while 110 was requested but leaves no
    // file behind.
    EXPECT_EQ(FilesIn(k.name, "Temp/Downloads"), k.downloads) << k.name;
    EXPECT_EQ(FilesIn(k.name, "Versions/QV-3310/0001"), k.imported) << k.name;
  }
}

}  // namespace
}  // namespace qv::test

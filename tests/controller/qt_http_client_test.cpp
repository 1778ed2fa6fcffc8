// The web client against a real server on loopback: HTTPS with a certificate made for the test,
// trusted only through QVUPDATE_CA_FILE.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "clock.h"
#include "qt_event_pump.h"
#include "qt_http_client.h"
#include "run_program.h"
#include "sim_process.h"
#include "temp_dir.h"
#include "version_package.h"
#include "web_download.h"

namespace qv::test {
namespace {

class QtHttp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
  }
  void SetUp() override {
    const auto made =
        RunProgram("/usr/bin/openssl",
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                    dir_.str() + "/key.pem", "-out", dir_.str() + "/cert.pem", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    dir_.write("root/versions.txt", "[QV-3310]\r\n");
    server_ = std::make_unique<SimProcess>(
        HTTPS_SERVER, std::vector<std::string>{
                          "--root", dir_.str() + "/root", "--port-file", dir_.str() + "/port",
                          "--cert", dir_.str() + "/cert.pem", "--key", dir_.str() + "/key.pem"});
    ASSERT_TRUE(server_->ready());
    base_ = "https://127.0.0.1:" + ReadFile(dir_.str() + "/port");
    setenv("QVUPDATE_CA_FILE", (dir_.str() + "/cert.pem").c_str(), 1);
    setenv("QVUPDATE_HTTP_TIMEOUT_MS", "700", 1);
  }
  void TearDown() override {
    unsetenv("QVUPDATE_CA_FILE");
    unsetenv("QVUPDATE_HTTP_TIMEOUT_MS");
  }
  // Fetches the path into memory; the entry's status and message.
  int32_t Fetch(const std::string& url, std::string& message, std::string* body = nullptr) {
    QtHttpClient client;
    frm_WebDownload queue(&client);
    queue.A_QueueFileForDownload(url, "");
    queue.A_DownloadFiles();
    clock_.serveFor(20000, [&] { return !queue.prop_DownloadInProgress(); });
    if (body) *body = queue.prop_MemContentsAsString(1);
    return queue.prop_DownloadFileStatus(1, message);
  }

  static QCoreApplication* app_;
  TempDir dir_;
  std::unique_ptr<SimProcess> server_;
  std::string base_;
  QtEventPump pump_;
  SystemClock clock_{&pump_};
};
QCoreApplication* QtHttp::app_ = nullptr;

TEST_F(QtHttp, FetchesOverVerifiedHttps) {
  std::string message, body;
  EXPECT_EQ(Fetch(base_ + "/versions.txt", message, &body), kDownloadDone) << message;
  EXPECT_EQ(body, "[QV-3310]\r\n");
}

TEST_F(QtHttp, ServerAnswersAndMisbehaviour) {
  struct Case {
    std::string path;
    int32_t status;
    std::string message;  // the beginning of it
  };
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
       }) {
    std::string message;
    EXPECT_EQ(Fetch(base_ + k.path, message), k.status) << k.path << ": " << message;
    EXPECT_TRUE(message.starts_with(k.message)) << k.path << ": " << message;
  }
}

TEST_F(QtHttp, PlainHttpAndUntrustedCertificatesAreRefused) {
  std::string message;
  EXPECT_EQ(Fetch("http://127.0.0.1:1/versions.txt", message), kDownloadFailed);
  EXPECT_NE(message.find("Only https addresses are fetched"), std::string::npos) << message;
  unsetenv("QVUPDATE_CA_FILE");
  EXPECT_EQ(Fetch(base_ + "/versions.txt", message), kDownloadFailed);
  EXPECT_NE(message.find("SSL"), std::string::npos) << message;
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(QtHttp, QvtoolWebCheckFillsAnEmptyDatabaseOnce) {
  std::string list = "[QV-3310]\r\n";
  std::string sections;
  for (int32_t type : {1, 2, 3}) {
    const std::string model = type == 1 ? "QV-3310" : type == 2 ? "QV-4480" : "QV-3360";
    const std::string folder = dir_.str() + "/build/" + model + "/103";
    MakeVersion(folder, TypicalPackage(type));
    const auto packed =
        RunProgram(QVTOOL_PATH, {"archive", "create", folder, dir_.str() + "/root/fw"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    sections += "[" + model + "]\r\nUpdate=/fw/" + model + "_0001_103.zip\r\n";
  }
  dir_.write("root/versions.txt", sections + "[QV-3310]\r\nUpdate=//elsewhere/x.zip\r\n");
  const std::map<std::string, std::string> env{{"XDG_DATA_HOME", dir_.str() + "/data"},
                                               {"QVUPDATE_CA_FILE", dir_.str() + "/cert.pem"},
                                               {"QT_QPA_PLATFORM", "offscreen"}};
  const std::string domain = base_.substr(std::string("https://").size());
  const auto first = RunProgram(QVTOOL_PATH, {"web", "check", "--domain", domain}, env);
  EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
  for (const char* model : {"QV-3310", "QV-4480", "QV-3360"}) {
    EXPECT_TRUE(std::filesystem::exists(dir_.str() + "/data/Veltrane/qvUpdate/Versions/" + model +
                                        "/0001/103/setup.dat"))
        << model << "\n"
        << first.out << first.err;
  }
  EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 3) << first.out;
  const auto second = RunProgram(QVTOOL_PATH, {"web", "check", "--domain", domain}, env);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "Nothing new\n");
}

}  // namespace
}  // namespace qv::test

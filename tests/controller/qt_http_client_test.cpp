// The web client against a real server on loopback: HTTPS with a certificate made for the test,
// trusted only through QVUPDATE_CA_FILE.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

#include "clock.h"
#include "qt_event_pump.h"
#include "qt_http_client.h"
#include "run_program.h"
#include "sim_process.h"
#include "temp_dir.h"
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

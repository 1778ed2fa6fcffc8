// versions.txt: any text through the controller's reader, against a database that holds one
// healthy version. Every path it asks to fetch must stay on the configured host (read back by
// Qt's own URL parser, as the HTTP client will), name a ".zip" archive, come unchanged from an
// "Update" line, and not be the version the database already has.
#include <QUrl>
#include <filesystem>

#include "app_folders.h"
#include "check.h"
#include "clock.h"
#include "controller.h"
#include "scratch.h"
#include "text.h"
#include "web_address.h"

namespace fs = std::filesystem;
using namespace qv;
using qv::fuzz::Require;

namespace {

constexpr const char* kDomain = "updates.example";
constexpr const char* kHeldArchive = "qv-3310_0001_103.zip";

class NoPorts final : public SerialPortProvider {
 public:
  std::unique_ptr<SerialPort> create(int32_t) override { return nullptr; }
};

// The controller, once per process, over a database holding the demo QV-3310 version 103.
clsQVUpdate& Controller() {
  static AppState state;
  static ScriptedPrompts prompts;
  static VirtualClock clock;
  static NoPorts ports;
  static std::unique_ptr<clsQVUpdate> controller = [] {
    fuzz::Scratch::Get().Reset(true);
    const fs::path version = fs::path(GetAppFolder(AppFolderVersions)) / "QV-3310/0001/103";
    fs::create_directories(version);
    fs::copy(QV_DEMO_FIRMWARE "/QV-3310/0001/103", version);
    SetDefaultSettings(state);
    state.AutoWebUpdate = 2;  // no web check of its own at creation
    state.AutoLocateDevices = false;
    state.PortedAppData = true;
    state.WebUpdateDomain = kDomain;
    ControllerEnvironment env;
    env.state = &state;
    env.prompts = &prompts;
    env.clock = &clock;
    env.serialPorts = &ports;
    auto made = std::make_unique<clsQVUpdate>(std::move(env));
    int32_t healthy = 0, bad = 0;
    made->A_GetVersionDataBaseStats(healthy, bad);
    Require(healthy == 1, "the demo version is healthy in the database");
    return made;
  }();
  return *controller;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clsQVUpdate& controller = Controller();
  const std::string text = fuzz::AsText(data, size);
  std::vector<std::string> paths;
  controller.ParseVersionsList(text, paths);
  for (const std::string& path : paths) {
    const QUrl url(QString::fromLatin1(WebUrl(kDomain, path)), QUrl::StrictMode);
    Require(url.isValid() && url.scheme() == "https" && url.host() == kDomain && url.port() == -1 &&
                url.userInfo().isEmpty(),
            "a listed path only ever becomes the path on the configured host: " + path);
    const std::string bare = ToLowerAscii(BareName(path));
    Require(bare.ends_with(".zip"), "only .zip archives are fetched");
    Require(bare != kHeldArchive, "a healthy version in the database is not fetched again");
    Require(text.find("=" + path) != std::string::npos, "a path comes unchanged from the text");
  }
  return 0;
}

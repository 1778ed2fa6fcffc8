#include "controller_bed.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "app_folders.h"
#include "device_types.h"
#include "qv_device.h"

namespace qv::test {

namespace {

class RecordingErrorDisplay final : public ErrorDisplayView {
 public:
  explicit RecordingErrorDisplay(RecordingDialogs& d) : d_(d) {}
  void Show() override { ++d_.errorLogShown; }
  void Hide() override {}

 private:
  RecordingDialogs& d_;
};

class NoGraphics final : public UnitGraphicsView {};

class RecordingOptions final : public OptionsView {
 public:
  explicit RecordingOptions(RecordingDialogs& d) : d_(d) {}
  void Show() override { ++d_.optionsShown; }
  void Hide() override { ++d_.optionsHidden; }

 private:
  RecordingDialogs& d_;
};

class RecordingManager final : public DBManagerView {
 public:
  explicit RecordingManager(RecordingDialogs& d) : d_(d) {}
  void A_LinkToDataBase(clsVersionDB* database) override { d_.managerLinks.push_back(database); }
  void Show() override { ++d_.managerShown; }
  void Hide() override { ++d_.managerHidden; }

 private:
  RecordingDialogs& d_;
};

class RecordingUnitInfo final : public UnitInfoView {
 public:
  explicit RecordingUnitInfo(RecordingDialogs& d) : d_(d) {}
  void A_LoadUnitInformation(const DevicePtr& unit) override { serial_ = unit->propSerialNumber(); }
  void ShowModal() override { d_.unitInfoShown.push_back(serial_); }

 private:
  RecordingDialogs& d_;
  std::string serial_;
};

// Confirms the scripted position the way the real selector does.
class ScriptedVersionSelect final : public VersionSelectView {
 public:
  explicit ScriptedVersionSelect(RecordingDialogs& d) : d_(d) {}
  void A_LoadUnitAndFirmwareDetails(
      const DevicePtr& unit,
      const std::vector<std::shared_ptr<clsFirmVersion>>& versions) override {
    unit_ = unit;
    d_.offered = versions;
  }
  void ShowModal() override {
    const auto n = static_cast<int32_t>(d_.offered.size());
    if (d_.choose < 1 || d_.choose > n) return;
    unit_->ASetFirmwareForUpgrade(d_.offered[static_cast<size_t>(d_.choose - 1)], false);
    unit_->propSelectedForUpdate(true);
  }

 private:
  RecordingDialogs& d_;
  DevicePtr unit_;
};

class ScriptedManualLocate final : public ManualLocateView {
 public:
  ScriptedManualLocate(RecordingDialogs& d, ManualLocateEvents& events) : d_(d), events_(events) {}
  void ShowModal() override {
    if (d_.locateType != 0) events_.LocateDeviceClick(d_.locateType, d_.locatePort);
  }
  void Hide() override { ++d_.manualLocateHidden; }

 private:
  RecordingDialogs& d_;
  ManualLocateEvents& events_;
};

class RecordingWelcome final : public FirstTimeHelpView {
 public:
  explicit RecordingWelcome(RecordingDialogs& d) : d_(d) {}
  void ShowModal() override { ++d_.welcomeShown; }

 private:
  RecordingDialogs& d_;
};

class RecordingNewVersion final : public NewVersionInfoView {
 public:
  explicit RecordingNewVersion(RecordingDialogs& d) : d_(d) {}
  void A_LoadInformation(const std::string& info, const std::string& download) override {
    d_.newVersionLinks.emplace_back(info, download);
  }
  void ShowModal() override {}

 private:
  RecordingDialogs& d_;
};

}  // namespace

void RecordingMainView::prop_DisplayMode(int32_t m) {
  mode = m;
  calls.push_back("Mode " + std::to_string(m));
  if (m == DisplayError && pressOK) events.BtnOKClick();
}

void RecordingMainView::A_DeviceUpdateStatus(const std::string& title, const std::string& operation,
                                             float percent) {
  calls.push_back("Status " + title + " | " + operation);
  if (onProgress) onProgress(title, percent);
}

void RecordingMainView::A_DeviceRowStatus(const DevicePtr& device, const std::string& title,
                                          const std::string& operation, float) {
  const auto at = std::find(linked.begin(), linked.end(), device);
  const int position = at == linked.end() ? 0 : static_cast<int>(at - linked.begin()) + 1;
  calls.push_back("Row " + std::to_string(position) + " " + title + " | " + operation);
  if (onRowProgress) onRowProgress(position, title);
}

void RecordingMainView::A_LinkDevicesToDisplay(const std::vector<DeviceRow>& rows) {
  linked.clear();
  for (const auto& row : rows) linked.push_back(row.device);
  calls.push_back("Link " + std::to_string(rows.size()));
}

void RecordingMainView::A_SelectDeviceForUpdate(const DevicePtr& device) {
  current = device;
  calls.push_back("Select " + (device ? device->propSerialNumber() : std::string("none")));
}

void RecordingMainView::A_RemoveAllDevicesFromDisplay() {
  linked.clear();
  calls.push_back("RemoveAll");
}

std::vector<std::string> ControllerBed::MainCalls(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& c : views_.mainCalls) {
    if (c.starts_with(prefix)) out.push_back(c);
  }
  return out;
}

std::unique_ptr<ErrorDisplayView> RecordingViews::CreateErrorDisplay(ErrorLog&) {
  return std::make_unique<RecordingErrorDisplay>(dialogs_);
}
std::unique_ptr<UnitGraphicsView> RecordingViews::CreateUnitGraphics() {
  return std::make_unique<NoGraphics>();
}
std::unique_ptr<MainView> RecordingViews::CreateMainForm(MainFormEvents& events) {
  auto view = std::make_unique<RecordingMainView>(events, main, mainCalls);
  view->pressOK = pressOK;
  return view;
}
std::unique_ptr<OptionsView> RecordingViews::CreateOptionsForm(OptionsEvents&) {
  return std::make_unique<RecordingOptions>(dialogs_);
}
std::unique_ptr<DBManagerView> RecordingViews::CreateDBManager(DBManagerEvents&) {
  return std::make_unique<RecordingManager>(dialogs_);
}
std::unique_ptr<UnitInfoView> RecordingViews::CreateUnitInfo() {
  return std::make_unique<RecordingUnitInfo>(dialogs_);
}
std::unique_ptr<VersionSelectView> RecordingViews::CreateVersionSelect() {
  return std::make_unique<ScriptedVersionSelect>(dialogs_);
}
std::unique_ptr<ManualLocateView> RecordingViews::CreateManualLocate(ManualLocateEvents& events) {
  return std::make_unique<ScriptedManualLocate>(dialogs_, events);
}
std::unique_ptr<FirstTimeHelpView> RecordingViews::CreateFirstTimeHelp(FirstTimeHelpEvents&) {
  return std::make_unique<RecordingWelcome>(dialogs_);
}
std::unique_ptr<NewVersionInfoView> RecordingViews::CreateNewVersionInfo(Desktop&) {
  return std::make_unique<RecordingNewVersion>(dialogs_);
}

void ControllerBed::SetUp() {
  AppFoldersTest::SetUp();
  ScriptedPrompts folderPrompts;
  ASSERT_TRUE(CreateAllAppFolders(folderPrompts));
  SetDefaultSettings(state_);
  // Nothing automatic unless a test asks for it.
  state_.AutoWebUpdate = 2;
  state_.AutoLocateDevices = false;
  state_.LastAppVersion = "";
  state_.AppVersionChanged = false;
  state_.PortedAppData = true;
}

void ControllerBed::TearDown() {
  controller_.reset();
  AppFoldersTest::TearDown();
}

sim::Instrument& ControllerBed::AttachCom(int32_t n, sim::InstrumentConfig config) {
  units_.push_back(std::make_unique<sim::Instrument>(std::move(config)));
  ports_.attach(n, *units_.back());
  return *units_.back();
}

sim::Instrument& ControllerBed::AttachUsb(const std::string& serial, sim::InstrumentConfig config) {
  units_.push_back(std::make_unique<sim::Instrument>(std::move(config)));
  ftdi_.attach(serial, "QV USB converter", *units_.back());
  return *units_.back();
}

sim::InstrumentConfig ControllerBed::Unit(sim::Model model, int32_t number) {
  sim::InstrumentConfig config = sim::DefaultConfig(model);
  char id[17];
  std::snprintf(id, sizeof id, "10A3F%011d", number);
  config.unitId = id;
  config.flashFiles = sim::TypicalFlashFiles(model, config.unitId);
  config.flashFiles.back() = sim::VersionInfoFile(10, "0.10A", "", "1 Jan 2009, 10:00:00");
  config.serialNumber = "SN" + std::to_string(static_cast<int>(model) * 1000 + number);
  return config;
}

void ControllerBed::AddVersion(int32_t deviceType, int32_t image, const std::string& release,
                               const std::string& finalization, std::string root) {
  if (root.empty()) root = GetAppFolder(AppFolderVersions);
  PackageContents contents = TypicalPackage(deviceType);
  contents.finalization = finalization;
  contents.image = image;
  contents.release = release;
  contents.display = std::to_string(image / 100) + "." + std::to_string(image % 100) + "A";
  const std::string folder = root + "/" + DeviceTypeName(deviceType) + "/0001/" +
                             std::to_string(image) + (release.empty() ? "" : " " + release);
  MakeVersion(folder, contents);
}

int32_t ControllerBed::DeviceStatus(int32_t index) const {
  std::string message;
  return controller_->Devices()[static_cast<size_t>(index - 1)]->propDeviceStatus(message);
}

clsQVUpdate& ControllerBed::Create(bool withViews) {
  ControllerEnvironment env =
      MakeControllerEnvironment(state_, prompts_, clock_, ports_, &ftdi_,
                                withViews ? (otherViews_ ? otherViews_ : &views_) : nullptr);
  env.desktop = &desktop_;
  env.now = [this] { return now_; };
  env.workers = workers_;
  env.history = history_;
  controller_ = std::make_unique<clsQVUpdate>(std::move(env));
  return *controller_;
}

std::vector<std::string> ControllerBed::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& b : prompts_.boxes()) texts.push_back(b.text);
  return texts;
}

std::vector<std::string> ControllerBed::BoxTitles() const {
  std::vector<std::string> titles;
  for (const auto& b : prompts_.boxes()) titles.push_back(b.title);
  return titles;
}

}  // namespace qv::test

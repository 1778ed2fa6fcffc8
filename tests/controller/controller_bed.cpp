/*
 * Builds the surroundings in which controller tests run and records what the controller does to
 * them. The view factory hands out windows that write into one shared RecordingDialogs or act out
 * a scripted choice, while the recorder keeps the engine's events and runs the tests' reactions to
 * them. A test attaches emulated units and adds version folders, then calls Create, which gathers
 * clock, ports, views and recorder into an environment for the controller. Settings, scripted
 * choices and otherViews_ are therefore best set before Create. TearDown silences the reactions
 * and destroys the controller while everything it was given still exists.
 */
#include "controller_bed.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "app_folders.h"
#include "device_types.h"
#include "qv_device.h"

namespace qv::test {

namespace {

// Like the other recording windows it holds only a reference to the bed's RecordingDialogs, so the
// counts can still be read after the controller has destroyed the window.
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
  // Only remembers the serial number; it reaches the record when the window is shown, so loading
  // without showing leaves no trace.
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
    // Shares ownership of the unit, because ShowModal changes it later. Details must be loaded
    // before a version can be confirmed.
    unit_ = unit;
    d_.offered = versions;
  }
  void ShowModal() override {
    const auto n = static_cast<int32_t>(d_.offered.size());
    // Positions count from 1. With three versions offered, 3 takes the element at index 2, while 0
    // or 4 returns with the unit untouched, as a cancelled dialog would.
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
    // Raised from inside ShowModal, so whatever the handler does is finished before the dialog
    // returns to its caller.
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
    // The links are recorded on loading, so they count even if the window is not shown afterwards.
    d_.newVersionLinks.emplace_back(info, download);
  }
  void ShowModal() override {}

 private:
  RecordingDialogs& d_;
};

// A device as a record may keep it: the same identity, without a share in its lifetime.
DevicePtr IdentityOnly(const DevicePtr& device) {
  // The aliasing constructor with an empty owner gives a pointer that compares equal to the device
  // but holds no reference count. It may outlive the device, so it serves for comparing addresses
  // and must not be followed once the device is gone. A null device stays null.
  return DevicePtr(DevicePtr(), device.get());
}

}  // namespace

void EventRecorder::OnEvent(const EngineEvent& event) {
  // The vectors have no lock, so an event from another thread is only counted, in an atomic, and
  // neither stored nor passed to the reactions.
  if (std::this_thread::get_id() != home_) {
    ++offThread_;
    return;
  }
  EngineEvent kept = event;
  std::visit(
      [](auto& e) {
        // The requires test is decided for each event type at compile time, so types without a
        // device or rows pass through unchanged and a new event type with such a member is covered
        // without a change here.
        if constexpr (requires { e.device; }) e.device = IdentityOnly(e.device);
        if constexpr (requires { e.rows; }) {
          for (auto& row : e.rows) row.device = IdentityOnly(row.device);
        }
      },
      kept);
  // Brought up to date before the reactions run, so Position already answers for the new list
  // inside them. Other events leave the list as it was.
  if (const auto* listed = std::get_if<events::DevicesListed>(&kept)) {
    listed_.clear();
    for (const auto& row : listed->rows) listed_.push_back(row.device.get());
  } else if (std::holds_alternative<events::DevicesCleared>(kept)) {
    listed_.clear();
  }
  // The reactions get the local copy and not the stored element, since an event recorded during a
  // reaction can make the vector move its elements.
  events_.push_back(kept);
  // A reaction may make the engine report more, growing the record meanwhile.
  for (const auto& react : reactions_) react(kept);
}

std::vector<DisplayMode> EventRecorder::Modes() const {
  std::vector<DisplayMode> modes;
  for (const auto& e : Of<events::ModeChanged>()) modes.push_back(e.mode);
  return modes;
}

std::vector<std::string> EventRecorder::Progress() const {
  std::vector<std::string> texts;
  for (const auto& e : Of<events::ProgressChanged>()) texts.push_back(e.text);
  return texts;
}

std::vector<std::string> EventRecorder::Titles() const {
  std::vector<std::string> texts;
  for (const auto& e : Of<events::TitleChanged>()) texts.push_back(e.text);
  return texts;
}

std::vector<events::UnitProgress> EventRecorder::RowReports() const {
  auto reports = Of<events::UnitProgress>();
  // Works on the copy that Of returned; the record keeps the reports that are not tied to a row.
  std::erase_if(reports, [](const events::UnitProgress& report) { return !report.onRow; });
  return reports;
}

int EventRecorder::Position(const DevicePtr& device) const {
  if (!device) return 0;
  const auto at = std::find(listed_.begin(), listed_.end(), device.get());
  // Compares addresses. In a list of two the second device is found at offset 1 and gives 2.
  return at == listed_.end() ? -1 : static_cast<int>(at - listed_.begin()) + 1;
}

std::vector<int> EventRecorder::CurrentUnits() const {
  std::vector<int> positions;
  // Positions are looked up now, in the list as last reported, and not as it stood when each event
  // came. Once the list has been cleared, every device gives -1, so call this while the list of
  // interest is current.
  for (const auto& e : Of<events::CurrentUnitChanged>()) positions.push_back(Position(e.device));
  return positions;
}

void RecordingMainView::prop_DisplayMode(int32_t mode) {
  mode_ = mode;
  // The mode is stored first because the click calls back into the engine, which may set the next
  // mode before this call returns; storing it afterwards would overwrite that newer mode.
  if (mode == DisplayError && pressOK) events.BtnOKClick();
}

std::unique_ptr<ErrorDisplayView> RecordingViews::CreateErrorDisplay(ErrorLog&) {
  return std::make_unique<RecordingErrorDisplay>(dialogs_);
}
std::unique_ptr<UnitGraphicsView> RecordingViews::CreateUnitGraphics() {
  return std::make_unique<NoGraphics>();
}
std::unique_ptr<MainView> RecordingViews::CreateMainForm(MainFormEvents& events) {
  // Passes the factory's main pointer by reference: the window enters itself there and clears it
  // again in its destructor.
  auto view = std::make_unique<RecordingMainView>(events, main);
  // Copied once, at creation. Later changes have to be made on the window itself.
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
  // A prompt source of its own, so that boxes raised while making the folders do not appear among
  // those a test counts in prompts_.
  ScriptedPrompts folderPrompts;
  // A failure here is fatal, so GoogleTest skips the test body instead of running it without
  // folders.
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
  // The teardown's events come after the test body: its reactions must not see them.
  recorded_.StopReacting();
  // Destroyed here and not with the other members, so its last work still finds the folders as the
  // test left them.
  controller_.reset();
  AppFoldersTest::TearDown();
}

sim::Instrument& ControllerBed::AttachCom(int32_t n, sim::InstrumentConfig config) {
  // Each unit lives in its own allocation, so the port's reference and the one returned stay valid
  // when the vector grows.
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
  // Five fixed characters and eleven digits make 16, and the buffer has one more for the
  // terminator. Number 3 gives 10A3F00000000003.
  std::snprintf(id, sizeof id, "10A3F%011d", number);
  config.unitId = id;
  // Needs the unit ID set above, which goes into the files. The last file is then replaced by
  // version information for image 10, older than the versions tests usually add.
  config.flashFiles = sim::TypicalFlashFiles(model, config.unitId);
  config.flashFiles.back() = sim::VersionInfoFile(10, "0.10A", "", "1 Jan 2009, 10:00:00");
  // Model value 2 with number 5 gives SN2005. Numbers below 1000 keep the serial numbers of
  // different models apart.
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
  // The part after the point is not padded: image 104 becomes 1.4A and image 110 becomes 1.10A.
  contents.display = std::to_string(image / 100) + "." + std::to_string(image % 100) + "A";
  // Image 14 with release Beta ends in 0001/14 Beta; without a release the folder is just 14, with
  // no trailing space.
  const std::string folder = root + "/" + DeviceTypeName(deviceType) + "/0001/" +
                             std::to_string(image) + (release.empty() ? "" : " " + release);
  MakeVersion(folder, contents);
}

int32_t ControllerBed::DeviceStatus(int32_t index) const {
  std::string message;
  // The index counts from 1 and must name a listed device. The message that comes with the status
  // is dropped.
  return controller_->Devices()[static_cast<size_t>(index - 1)]->propDeviceStatus(message);
}

ControllerEnvironment ControllerBed::Environment(bool withViews) {
  ControllerEnvironment env =
      MakeControllerEnvironment(state_, prompts_, clock_, ports_, &ftdi_,
                                withViews ? (otherViews_ ? otherViews_ : &views_) : nullptr);
  env.desktop = &desktop_;
  // Reads now_ at each call, so a test can move the date while the controller is running.
  env.now = [this] { return now_; };
  env.workers = workers_;
  env.history = history_;
  // The environment points at members of the bed, so the controller made from it must go before
  // the bed does.
  env.observers = {&recorded_};
  return env;
}

clsQVUpdate& ControllerBed::Create(bool withViews) {
  // The new controller is complete before the assignment destroys an earlier one, so two exist for
  // a moment unless Release was called first.
  controller_ = std::make_unique<clsQVUpdate>(Environment(withViews));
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

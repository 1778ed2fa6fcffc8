// The device search over every candidate port, and the manual location of a unit that only
// answers in its bootloader.
#include <algorithm>

#include "com_generic.h"
#include "controller.h"
#include "device_models.h"
#include "device_types.h"
#include "mod_ftdi.h"
#include "model_profile.h"
#include "port_probe.h"
#include "port_search.h"
#include "sysfs_ports.h"
#include "text.h"

namespace qv {

namespace {

// Served after the old devices are released and before the first port is probed.
constexpr uint32_t kSearchStartPauseMs = 1500;
constexpr int32_t kComPortCount = 16;
constexpr uint32_t kBannerWaitMs = 10000;

std::string FoundSuffix(int32_t found) {
  if (found == 0) return "";
  return "Found " + std::to_string(found) + (found == 1 ? " device" : " devices");
}

// "Searching on COM3..." for the one port being probed; the ports still being probed, when
// several are probed at once ("Searching on COM1, COM4, USB..."). The USB converters are named
// once, as "USB".
std::string SearchProgress(const std::vector<std::string>& probing, int32_t found) {
  if (probing.empty()) return "Searching..." + FoundSuffix(found);
  std::string names;
  bool usbNamed = false;
  for (const auto& port : probing) {
    // Probing COM1 and two USB converters gives the names "COM1, USB": the first converter sets
    // usbNamed and the second is skipped.
    const bool usb = StartsWithNoCase(port, "USB");
    if (usb && usbNamed) continue;
    usbNamed = usbNamed || usb;
    names += (names.empty() ? "" : ", ") + (usb ? std::string("USB") : port);
  }
  return "Searching on " + names + "..." + FoundSuffix(found);
}

// A selection sort by device type, exactly as the list has always been ordered: devices of one
// type need not keep the order in which they were found.
void SortByType(DeviceList& devices) {
  for (size_t j = 0; j < devices.size(); ++j) {
    size_t smallest = j;
    for (size_t k = j + 1; k < devices.size(); ++k) {
      // The strict comparison picks the first of equal types, but the swap can still reorder them:
      // types 2a, 2b, 1 become 1, 2b, 2a, because 2a is moved to where 1 stood.
      if (devices[k]->propDeviceType() < devices[smallest]->propDeviceType()) smallest = k;
    }
    std::swap(devices[j], devices[smallest]);
  }
}

}  // namespace

// Splits the request into named ports and a USB flag, since converters are only known once they
// are enumerated. An empty request means COM1 to COM16 plus USB. "COM3,USB,COM3" gives the single
// port COM3 with searchUsb set; without "USB" in a non-empty list no converter is looked for.
std::vector<std::string> clsQVUpdate::PortNames(const std::string& COMSources, bool& searchUsb) {
  std::vector<std::string> ports;
  if (COMSources.empty()) {
    for (int32_t n = 1; n <= kComPortCount; ++n) ports.push_back("COM" + std::to_string(n));
    searchUsb = true;
    return ports;
  }
  searchUsb = false;
  for (auto& piece : Split(COMSources, ",")) {
    if (piece == "USB") {
      searchUsb = true;
    } else if (std::find(ports.begin(), ports.end(), piece) == ports.end()) {
      // A port named again is not searched again.
      ports.push_back(piece);
    }
  }
  return ports;
}

// An empty list allows all three types. Names that give type 0 are dropped, so a list with only
// unknown names allows nothing and the search then accepts no device.
std::vector<int32_t> clsQVUpdate::AllowedTypes(const std::string& AllowedDevices) {
  if (AllowedDevices.empty()) return {1, 2, 3};
  std::vector<int32_t> types;
  for (const auto& piece : Split(AllowedDevices, ",")) {
    if (const int32_t type = DeviceTypeFromName(TrimSpaces(piece)); type != 0) {
      types.push_back(type);
    }
  }
  return types;
}

// Two QV-3310 and one QV-4480 read "2 QV-3310 units and one QV-4480 unit", followed by the serial
// numbers in brackets. The caller makes sure there is at least one unit; with both counts zero the
// text would speak of "0 QV-4480 units".
std::string clsQVUpdate::UsbOnlyNotice(const std::vector<std::string>& serials, int32_t count3310,
                                       int32_t count4480) {
  std::string counts;
  auto units = [](int32_t n, const std::string& model) {
    return n == 1 ? "one " + model + " unit " : std::to_string(n) + " " + model + " units ";
  };
  if (count3310 >= 1) {
    counts = units(count3310, "QV-3310");
    if (count4480 >= 1) counts += "and " + units(count4480, "QV-4480");
  } else {
    counts = units(count4480, "QV-4480");
  }
  std::string list;
  for (const auto& s : serials) list += " " + s;
  return "The update utility has detected " + counts + "(" + list + ") connected on USB." + "\r\n" +
         "\r\n" + "IMPORTANT NOTE: These devices can only be updated using a COM port! " + "\r\n" +
         "Ensure the device you want to update is connected to a COM port and Click 'OK' to "
         "continue.";
}

// The map is keyed by the device's address, filled when a device is found or located; a device it
// does not hold gives an empty string.
std::string clsQVUpdate::DevicePort(const clsQVDevice* device) const {
  const auto it = mDevicePorts.find(device);
  return it == mDevicePorts.end() ? "" : it->second;
}

std::shared_ptr<cls_QVComGeneric> clsQVUpdate::NewChannel() {
  return std::make_shared<cls_QVComGeneric>(clock_, *env_.serialPorts, env_.ftdi);
}

// Completes the port list with one "USB-" entry for each converter whose model can be updated over
// USB. Converters of models that need a COM port are collected for a notice instead and are not
// probed over USB.
std::vector<std::string> clsQVUpdate::PortsToSearch(const std::string& COMSources) {
  bool searchUsb = false;
  std::vector<std::string> ports = PortNames(COMSources, searchUsb);
  std::vector<std::string> usbOnly;
  int32_t count3310 = 0, count4480 = 0;
  if (searchUsb) {
    // The error text of the enumeration is dropped on purpose: the COM ports are searched whatever
    // it says.
    std::string ignored;
    for (const auto& converter : A_FTDI_ListDevices(env_.ftdi, ignored)) {
      const std::string& serial = converter.serialNumber;
      // Serial numbers that are not an instrument's are skipped first; the third and fourth
      // characters of the rest select the model profile.
      if (!IsInstrumentSerialNumber(serial)) continue;
      const ModelProfile* profile = ProfileForUsbSerialCode(serial.substr(2, 2));
      if (profile == nullptr) continue;
      if (profile->updatesOverUsb) {
        ports.push_back("USB-" + serial);
      } else {
        usbOnly.push_back(serial);
        ++(profile->deviceType == ProfileQV3310().deviceType ? count3310 : count4480);
      }
    }
  }
  // The message box waits for the user, who may plug the unit into a COM port before probing
  // starts. In automation mode nobody could answer, so these units are passed over without a
  // notice.
  if (!usbOnly.empty() && !state_.AutomationMode) {
    prompts_.MsgBox(UsbOnlyNotice(usbOnly, count3310, count4480), MsgButtons::OK, MsgIcon::Warning,
                    "Devices can ONLY be updated on COM port!");
  }

  return ports;
}

// Replaces the whole device list. The busy guard lives until the function returns, so the steps
// called from here must not go through entry points that refuse while the engine is busy. The old
// devices are cleared from the views before they are released, then the ports are probed and the
// finds are put in order.
void clsQVUpdate::A_SearchForConnectedDevices(const std::string& COMSources,
                                              const std::string& AllowedDevices) {
  const BusyWith busy(*this, EngineActivity::Searching);
  if (!busy) return;
  // Reset before anything is served, so that a cancel from an earlier search does not end this
  // one, while one arriving during the pause still counts.
  mCancelClicked = false;
  ShowMode(DisplaySearching);
  Progress("Searching...");
  Emit(events::DevicesCleared{});
  ReleaseDevices();
  clock_.serveFor(kSearchStartPauseMs, nullptr);

  const std::vector<std::string> ports = PortsToSearch(COMSources);
  const std::vector<int32_t> allowed = AllowedTypes(AllowedDevices);
  // Both rules refer to this call's state, the first to the local list of allowed types, so they
  // must not be used after the function has returned.
  const ProbeRules rules{[&allowed](int32_t type) {
                           return std::find(allowed.begin(), allowed.end(), type) != allowed.end();
                         },
                         [this] { return mCancelClicked.load(); }};
  // Every port at once when the program has worker threads, else one after another; the
  // devices keep the order of the port list either way.
  DeviceList byPort(ports.size());
  PortSearchHooks hooks;
  hooks.newChannel = [this](const std::string&) { return NewChannel(); };
  // Each find goes into the slot of its port. The slots exist before probing starts, so finds may
  // arrive in any order without moving one another.
  hooks.found = [&](size_t index, int32_t type, const std::shared_ptr<cls_QVComGeneric>& com) {
    byPort[index] = CreateDevice(type, mDevicePrompts);
    byPort[index]->AInitializeCom(com);
  };
  hooks.progress = [this](const std::vector<std::string>& probing, int32_t found) {
    Progress(SearchProgress(probing, found));
  };
  const std::vector<PortFinding> findings = ProbePorts(ports, rules, hooks, env_.workers, clock_);
  bool canceled = mCancelClicked;
  // Walks the slots in port order and leaves out ports without a device. Devices found before a
  // cancel are kept and listed too.
  for (size_t i = 0; i < ports.size(); ++i) {
    if (findings[i].result == ProbeResult::Canceled) canceled = true;
    if (findings[i].result != ProbeResult::Found || !byPort[i]) continue;
    // The port and the channel are recorded before the move, which leaves the slot's pointer null.
    mDevicePorts[byPort[i].get()] = ports[i];
    mDeviceChannels[byPort[i].get()] = findings[i].channel;
    mDevices.push_back(std::move(byPort[i]));
  }
  // After a cancel the devices stay in port order.
  if (!canceled) SortByType(mDevices);
  FinishSearch();
}

// The order matters: firmware is chosen before Rows() takes its snapshot, so the listed rows
// already carry the selected version.
void clsQVUpdate::FinishSearch() {
  for (const auto& device : mDevices) HistoryUnitSeen(device);
  SelectFirmwareForAllDevices();
  Emit(events::DevicesListed{Rows()});
  Progress("");
  ShowMode(DisplayDeviceList);
  UpdateUnitDisplay();
}

// Waits for a unit being switched on, asks its bootloader for the model and adds the unit to the
// end of the existing list. Only types whose profile allows location by bootloader are accepted;
// any other request just returns to the list.
void clsQVUpdate::LocateDeviceClick(int32_t deviceType, const std::string& comType) {
  const BusyWith busy(*this, EngineActivity::Locating);
  if (!busy) return;
  const ModelProfile* wanted = ProfileForType(deviceType);
  if (wanted == nullptr || !wanted->locatedByBootloader) {
    ShowMode(DisplayDeviceList);
    return;
  }
  if (mManualLocate) mManualLocate->Hide();
  ShowMode(DisplaySearching);
  Title("Switch the device on now!");
  Progress("Waiting for device boot...");

  auto com = NewChannel();
  std::string error;
  // The steps run in a lambda so that each early return still reaches the ShowMode below, which
  // takes the views out of the searching display.
  [&] {
    if (!com->A_ComOpen("LINK=" + comType + "\r\nBAUD=9600\r\nTIMEOUT=2000", error)) {
      prompts_.MsgBox("Unable to open communications medium - " + error, MsgButtons::OK,
                      MsgIcon::Error, "Error");
      return;
    }
    // Without the banner within ten seconds the attempt ends without a message.
    if (!com->A_WaitForText("ABL1", kBannerWaitMs, false)) return;
    // Drops what is left of the boot output, so that it is not read as part of the answer to the
    // next command.
    com->A_FlushBuffers();
    std::string answer;
    if (!com->A_ComSendText("CGMD", answer, true, error)) {
      prompts_.MsgBox("Could not detect bootloader - " + error, MsgButtons::OK, MsgIcon::Error,
                      "Error");
      return;
    }
    const ModelProfile* located = ProfileForLocatedModel(answer);
    if (located == nullptr) {
      prompts_.MsgBox("Unexpected response from bootloader (" + answer + ") ", MsgButtons::OK,
                      MsgIcon::Error, "Error");
      return;
    }
    const int32_t answered = located->deviceType;
    // The model that answered must be the one the user chose, even if the program knows it.
    if (answered != deviceType) {
      prompts_.MsgBox("Could not connect - wrong device type detected!", MsgButtons::OK,
                      MsgIcon::Error, "Could not locate device");
      return;
    }
    ShowMode(DisplaySearching);
    Title(DeviceTypeName(answered) + " boot detected!");
    Progress("Initializing device communications...");
    DevicePtr device = CreateDevice(answered, mDevicePrompts);
    device->AInitializeCom(com);
    // Both maps are filled while device still holds the pointer; the push_back below moves it
    // away. The channel is shared between the device and the map.
    mDevicePorts[device.get()] = comType;
    mDeviceChannels[device.get()] = com;
    mDevices.push_back(std::move(device));
    Emit(events::DevicesListed{Rows()});
    UpdateUnitDisplay();
  }();
  ShowMode(DisplayDeviceList);
}

}  // namespace qv

// The parallel update run: every selected device upgraded at the same time, each on a worker
// thread of its own that owns the device's channel while it runs. The controller's thread keeps
// serving the windows and shows each device's progress on its row; the problems are logged in
// device-list order once every worker has ended. The devices' goodbyes run side by side too.
#include "com_generic.h"
#include "controller.h"
#include "unit_info.h"

namespace qv {

namespace {

// How long the controller serves its events between looks at the workers still running.
constexpr uint32_t kWorkerWaitSliceMs = 1000;

// The controller as one worker's device sees it: the progress goes to the controller's thread,
// the answer is whether the user has asked to cancel.
class WorkerProgress final : public UpgradeController {
 public:
  using Show = std::function<void(const std::string&, const std::string&, float)>;
  WorkerProgress(UpgradeWorkers& workers, Show show, const std::atomic<bool>& cancel)
      : workers_(workers), show_(std::move(show)), cancel_(cancel) {}

  bool A_ReportUpgradeProgress(const std::string& title, const std::string& operation,
                               float percent) override {
    workers_.Post([show = show_, title, operation, percent] { show(title, operation, percent); });
    return cancel_;
  }

 private:
  UpgradeWorkers& workers_;
  Show show_;
  const std::atomic<bool>& cancel_;
};

struct Worker {
  DevicePtr device;
  std::shared_ptr<cls_QVComGeneric> channel;  // null when the device has none open
  std::unique_ptr<WorkerProgress> progress;
  std::string channelError;  // why the channel could not be reopened, on either side
};

}  // namespace

int32_t clsQVUpdate::UpgradeInParallel(const DeviceList& devices, const std::string& settings) {
  UpgradeWorkers& threads = *env_.workers;
  std::vector<Worker> workers;
  for (const auto& device : devices) {
    if (!device->propSelectedForUpdate()) continue;
    Worker w{device, nullptr, nullptr, {}};
    const auto channel = mDeviceChannels.find(device.get());
    if (channel != mDeviceChannels.end() && channel->second->prop_IsOpen()) {
      w.channel = channel->second;
    }
    w.progress = std::make_unique<WorkerProgress>(
        threads,
        [this, device](const std::string& title, const std::string& operation, float percent) {
          Emit(events::UnitProgress{device, title, operation, percent, true});
        },
        mCancelClicked);
    workers.push_back(std::move(w));
  }
  Title("Updating " + std::to_string(workers.size()) + " devices at the same time");

  size_t running = workers.size();
  for (Worker& w : workers) {
    // The port goes with the device: let go of it here so that the worker opens it as its own.
    if (w.channel) w.channel->A_ComRelease();
    HistoryAttemptStarted(w.device);
    threads.Start([&w, &running, &threads, settings] {
      if (w.channel && !w.channel->A_ComOpen("", w.channelError)) w.channel->A_ComClose();
      w.device->AUpgradeUnit(w.progress.get(), settings);
      if (w.channel) w.channel->A_ComRelease();
      threads.Post([&running] { --running; });
    });
  }
  while (running > 0) clock_.serveFor(kWorkerWaitSliceMs, [&running] { return running == 0; });
  threads.JoinAll();

  int32_t updated = 0;
  for (Worker& w : workers) {
    std::string error;
    if (w.channel && !w.channel->A_ComOpen("", error) && w.channelError.empty()) {
      w.channelError = error;
    }
    FinishUpgrade(w.device, w.channelError);
    std::string message;
    if (w.device->propDeviceStatus(message) == kStatusUpdated) ++updated;
  }
  UpdateUnitDisplay();
  return updated;
}

void clsQVUpdate::ReleaseDevices() {
  DeviceList devices = std::move(mDevices);
  auto channels = std::move(mDeviceChannels);
  mDevices.clear();
  mDeviceChannels.clear();
  mDevicePorts.clear();
  if (!env_.workers || devices.size() < 2) return;
  UpgradeWorkers& threads = *env_.workers;
  size_t running = devices.size();
  for (DevicePtr& device : devices) {
    std::shared_ptr<cls_QVComGeneric> channel;
    if (const auto it = channels.find(device.get());
        it != channels.end() && it->second->prop_IsOpen()) {
      channel = it->second;
      channel->A_ComRelease();  // the worker opens it as its own
    }
    threads.Start([device = std::move(device), channel, &running, &threads]() mutable {
      std::string error;
      if (channel && !channel->A_ComOpen("", error)) channel->A_ComClose();
      device.reset();
      if (channel) channel->A_ComRelease();
      threads.Post([&running] { --running; });
    });
  }
  while (running > 0) clock_.serveFor(kWorkerWaitSliceMs, [&running] { return running == 0; });
  threads.JoinAll();
}

}  // namespace qv

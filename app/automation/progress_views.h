// The program's windows as the automation server hands them to the controller: the same
// windows, except that the main window also reports each device's upgrade progress, so the
// server can pass it on to its clients, and counts the update runs that got under way.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "views.h"

namespace qv {

class ProgressViews final : public ViewFactory {
 public:
  // Called for every progress report while a device is being upgraded.
  using ProgressSink = std::function<void(const DevicePtr& device, const std::string& title,
                                          const std::string& operation, float percent)>;

  ProgressViews(ViewFactory& windows, ProgressSink sink);

  std::unique_ptr<ErrorDisplayView> CreateErrorDisplay(ErrorLog& log) override;
  std::unique_ptr<UnitGraphicsView> CreateUnitGraphics() override;
  std::unique_ptr<MainView> CreateMainForm(MainFormEvents& events) override;
  std::unique_ptr<OptionsView> CreateOptionsForm(OptionsEvents& events) override;
  std::unique_ptr<DBManagerView> CreateDBManager(DBManagerEvents& events) override;
  std::unique_ptr<UnitInfoView> CreateUnitInfo() override;
  std::unique_ptr<VersionSelectView> CreateVersionSelect() override;
  std::unique_ptr<ManualLocateView> CreateManualLocate(ManualLocateEvents& events) override;
  std::unique_ptr<FirstTimeHelpView> CreateFirstTimeHelp(FirstTimeHelpEvents& events) override;
  std::unique_ptr<NewVersionInfoView> CreateNewVersionInfo(Desktop& desktop) override;

  // How many times the main window has entered its updating mode: an update run that asked
  // nothing, or whose questions were answered Yes, has got under way.
  int UpdateRunsStarted() const { return updateRuns_; }

 private:
  ViewFactory& windows_;
  ProgressSink sink_;
  int updateRuns_ = 0;
};

}  // namespace qv

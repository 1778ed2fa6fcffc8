// The program's windows, created when the controller asks for them.
#pragma once

#include <QPointer>

#include "frm_history.h"
#include "frm_manual_unit_locate.h"
#include "views.h"

namespace qv {
struct AppState;
class Clock;
class Prompts;
}  // namespace qv

namespace qv::ui {

class frmMain;
class frmUnitGraphics;

class QtViewFactory final : public ViewFactory {
 public:
  QtViewFactory(AppState& state, Prompts& prompts, Clock& clock);
  ~QtViewFactory() override;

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

  // The main window while it exists.
  frmMain* mainForm() const;
  // Where the manual location dialog learns the device behind each COM name.
  void SetPortPath(frmManualUnitLocate::PortPath portPath) { portPath_ = std::move(portPath); }

 private:
  // Reads the update history the settings name.
  HistoryLoader HistoryReader() const;

  AppState& state_;
  Prompts& prompts_;
  Clock& clock_;
  QPointer<frmUnitGraphics> graphics_;
  QPointer<frmMain> main_;
  frmManualUnitLocate::PortPath portPath_;
};

}  // namespace qv::ui

/*
 * Builds the windows the controller asks for and hands over their ownership. The factory itself
 * keeps just two guarded pointers, to the graphics form and the main form, so that later windows
 * can use them as picture source and parent. That sets the order of calls: graphics first, then
 * the main form, then the dialogs. Some views are wrapped with a builder function instead of being
 * constructed here.
 */
#include "view_factory.h"

#include "frm_about.h"
#include "frm_error_display.h"
#include "frm_first_time_help.h"
#include "frm_main.h"
#include "frm_manual_unit_locate.h"
#include "frm_new_version_info.h"
#include "frm_options.h"
#include "frm_unit_graphics.h"
#include "frm_unit_info.h"
#include "frm_version_db_mngr.h"
#include "frm_version_select.h"
#include "late_windows.h"
#include "sql_history_recorder.h"

namespace qv::ui {

// The modal dialogs are children of the main window, so they open centred over it. The
// controller releases each of them before it releases the main window.

QtViewFactory::QtViewFactory(AppState& state, Prompts& prompts, Clock& clock)
    : state_(state), prompts_(prompts), clock_(clock) {}

QtViewFactory::~QtViewFactory() = default;

frmMain* QtViewFactory::mainForm() const {
  return main_;
}

std::unique_ptr<ErrorDisplayView> QtViewFactory::CreateErrorDisplay(ErrorLog& log) {
  // The builder holds log by reference, so the log must live for as long as the builder can run.
  return std::make_unique<LateWindow<ErrorDisplayView>>(
      [&log] { return std::make_unique<frmErrorDisplay>(log); });
}

std::unique_ptr<UnitGraphicsView> QtViewFactory::CreateUnitGraphics() {
  auto graphics = std::make_unique<frmUnitGraphics>();
  // The caller owns the form; this QPointer turns null by itself when the form is destroyed.
  graphics_ = graphics.get();
  return graphics;
}

std::unique_ptr<MainView> QtViewFactory::CreateMainForm(MainFormEvents& events) {
  // graphics_ is still null here if CreateUnitGraphics has not been called, and the main form is
  // then built without it.
  auto main = std::make_unique<frmMain>(events, state_, graphics_);
  main_ = main.get();
  return main;
}

HistoryLoader QtViewFactory::HistoryReader() const {
  // Captures the state and not the factory, so a reader may outlive the factory. The database name
  // is looked up at each call, so a changed setting applies to the next read.
  return [&state = state_](const HistoryFilter& filter, std::vector<AttemptRecord>& records,
                           std::string& error) {
    return ReadHistory(state.HistoryDatabase, filter, records, error);
  };
}

std::unique_ptr<OptionsView> QtViewFactory::CreateOptionsForm(OptionsEvents& events) {
  return std::make_unique<LateWindow<OptionsView>>([this, &events] {
    return std::make_unique<frmOptions>(state_, events, prompts_, nullptr, HistoryReader());
  });
}

std::unique_ptr<DBManagerView> QtViewFactory::CreateDBManager(DBManagerEvents& events) {
  return std::make_unique<LateDBManager>([this, &events] {
    auto manager = std::make_unique<frmVersionDBMngr>(events, prompts_, clock_);
    manager->showAbout = [](QWidget* over) {
      frmAbout about(over);
      about.exec();
    };
    return manager;
  });
}

std::unique_ptr<UnitInfoView> QtViewFactory::CreateUnitInfo() {
  return std::make_unique<frmUnitInfo>(
      main_,
      [graphics = graphics_](QLabel& control, int32_t type) {
        // The captured copy is a QPointer as well: once the graphics form is gone, the picture is
        // skipped.
        if (graphics) graphics->A_LoadProductImage(control, type, false);
      },
      HistoryReader());
}

std::unique_ptr<VersionSelectView> QtViewFactory::CreateVersionSelect() {
  return std::make_unique<frmVersionSelect>(prompts_, main_);
}

std::unique_ptr<ManualLocateView> QtViewFactory::CreateManualLocate(ManualLocateEvents& events) {
  // Passes the port lookup as it stands now, so SetPortPath has to come before this call.
  return std::make_unique<frmManualUnitLocate>(events, portPath_, main_);
}

std::unique_ptr<FirstTimeHelpView> QtViewFactory::CreateFirstTimeHelp(FirstTimeHelpEvents& events) {
  return std::make_unique<frmFirstTimeHelp>(events, main_);
}

std::unique_ptr<NewVersionInfoView> QtViewFactory::CreateNewVersionInfo(Desktop& desktop) {
  return std::make_unique<frmNewVersionInfo>(state_, desktop, prompts_, main_);
}

}  // namespace qv::ui

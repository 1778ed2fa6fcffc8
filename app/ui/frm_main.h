// frmMain: the utility's main window. It has no logic beyond presentation: the controller drives
// it through MainView, and every user action becomes a MainFormEvents call. Six display modes
// decide which buttons exist and are enabled, what the title line says, which animation plays and
// how the window is laid out; in the device list the instruments stand in groups by product.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "views.h"

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QMovie;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

namespace qv {
struct AppState;
}  // namespace qv

namespace qv::ui {

class ClickableLabel;
class LinkLabel;
class PictureButton;
class frmUnitGraphics;

// Button kinds of the slots; 6 has no word.
enum ButtonKind : int32_t {
  kButtonNone = 0,
  kButtonWeb = 1,
  kButtonCancel = 2,
  kButtonExit = 3,
  kButtonFind = 4,
  kButtonUpdate = 5,
  kButtonOptions = 7,
  kButtonOK = 8,
  kButtonDetails = 9,
};

class frmMain final : public QWidget, public MainView {
  Q_OBJECT

 public:
  struct ButtonSlot {
    bool visible = false;
    int32_t kind = kButtonNone;
    bool enabled = false;
  };
  static constexpr int kSlotCount = 6;  // 0-4 the button bar, 5 the error frame's button

  // graphics: the product pictures; may go before the window does.
  frmMain(MainFormEvents& events, const AppState& state, QPointer<frmUnitGraphics> graphics);
  ~frmMain() override;

  void Show() override;
  void prop_DisplayMode(int32_t mode) override;
  int32_t prop_DisplayMode() const override { return mode_; }
  void prop_Title(const std::string& text) override;
  void prop_ProgressString(const std::string& text) override;
  void prop_NewVersionMessage(const std::string& text) override;
  void prop_Caption(const std::string& text) override;
  void UpdateCaption() override;
  void A_SetErrorDisplayMessage(const std::string& title, const std::string& message) override;
  void A_DeviceUpdateStatus(const std::string& title, const std::string& operation,
                            float percent) override;
  void A_DeviceRowStatus(const DevicePtr& device, const std::string& title,
                         const std::string& operation, float percent) override;
  void A_LinkDevicesToDisplay(const std::vector<DeviceRow>& rows) override;
  void A_UpdateUnitDisplay(const std::vector<DeviceRow>& rows) override;
  void A_SelectDeviceForUpdate(const DevicePtr& device) override;
  void A_RemoveAllDevicesFromDisplay() override;
  void A_StopAnimation() override;

  const ButtonSlot& buttonSlot(int index) const { return slots_.at(static_cast<size_t>(index)); }
  // The button the slot holds now (of its current kind).
  PictureButton& slotButton(int index);
  // Whether the device frame scrolls because its rows are taller than the screen allows.
  bool deviceFrameScrolls() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Row {
    DevicePtr device;  // its identity only: what the row shows comes from the snapshot
    DeviceRow shown;
    int gridRow = 0;
    QLabel* statusIcon = nullptr;
    ClickableLabel* selectBox = nullptr;
    QLabel* serial = nullptr;
    ClickableLabel* info = nullptr;
    QLabel* current = nullptr;
    QLabel* status = nullptr;
    ClickableLabel* release = nullptr;
    ClickableLabel* chooser = nullptr;
    QProgressBar* bar = nullptr;  // the row's own progress in a parallel update run
  };
  struct Group {
    int32_t type = 0;
    std::string description;
    QLabel* picture = nullptr;
    QLabel* title = nullptr;
    std::vector<Row> rows;
  };

  void BuildWindow();
  QWidget* BuildDeviceFrame();
  QWidget* BuildButtonBar();
  QWidget* BuildErrorFrame();
  void FillButtonTable(int32_t mode);
  void RefreshButtons();
  void RefreshUpdateButton();
  void ButtonClicked(int index);
  PictureButton* SlotButton(int index, int32_t kind);
  void PlayAnimation(const QString& baseName);
  void BuildGroupControls(Group& group, int& gridRow);
  void BuildRowControls(Group& group, Row& row, int gridRow);
  // Every row again from its snapshot, with the column widths and the tab order.
  void RefreshRows();
  void RefreshRow(Row& row);
  struct TextWidths {
    int serial, current, status;
  };
  TextWidths RowTextWidths() const;
  // Raises a row event for the device, when rows may raise events at all.
  void RowEvent(const std::weak_ptr<clsQVDevice>& device,
                void (MainFormEvents::*handler)(const DevicePtr&));
  const Row* CurrentRow() const;
  void PlaceProgressBar();
  QProgressBar* NewProgressBar();
  void SizeDeviceFrame(int width);
  int ListWidth() const;
  int ChooserColumnWidth() const;
  void SetTabOrder();
  void Place(const QSize& size);
  int DefaultSlot() const;
  void FocusDefaultButton();
  void SetLine(QLabel& label, const QString& text);
  void LayOut();
  void PlaceHelpIcon();

  MainFormEvents& events_;
  const AppState& state_;
  QPointer<frmUnitGraphics> graphics_;
  int32_t mode_ = -1;
  std::array<ButtonSlot, kSlotCount> slots_{};
  // Each slot's place, and in it one button per kind the slot has held.
  std::array<QWidget*, kSlotCount> slotPlaces_{};
  std::array<std::map<int32_t, PictureButton*>, kSlotCount> slotButtons_{};
  QString titleText_;
  QString progressText_;
  QString newVersionMessage_;
  QString errorTitle_;
  QString errorMessage_;
  DevicePtr currentDevice_;
  std::vector<Group> groups_;
  std::vector<QWidget*> groupWidgets_;  // every control of the groups and rows
  QString animationFile_;

  QVBoxLayout* outer_ = nullptr;
  ClickableLabel* banner_ = nullptr;
  QScrollArea* deviceFrame_ = nullptr;
  QWidget* devicePanel_ = nullptr;
  QWidget* placeholder_ = nullptr;
  QLabel* placeholderPicture_ = nullptr;
  LinkLabel* locateLink_ = nullptr;
  QWidget* gridHost_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QFrame* errorFrame_ = nullptr;
  QLabel* errorTitleLabel_ = nullptr;
  QLabel* errorMessageLabel_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* animation_ = nullptr;
  std::unique_ptr<QMovie> movie_;
  QLabel* progress_ = nullptr;
  QWidget* bar_ = nullptr;
  int barWidth_ = 0;  // the button bar's own width
  // The centre the window's frame keeps, and where the frame was put last.
  bool placed_ = false;
  QPoint anchor_;
  QPoint placedAt_;
  QPointer<QMessageBox> refusal_;  // the open box refusing a close, if any
  ClickableLabel* help_ = nullptr;
};

}  // namespace qv::ui

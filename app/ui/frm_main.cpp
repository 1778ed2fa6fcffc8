/*
 * Draws the main window and turns clicks and keys into calls on MainFormEvents. prop_DisplayMode
 * chooses the visible parts, the usable buttons and the animation; setters such as prop_Title
 * store their text and call LayOut, which works out visibility, widths, cut texts and the window's
 * place from the stored state. Units arrive through A_LinkDevicesToDisplay, which groups them by
 * type and builds their controls in one shared grid, and A_UpdateUnitDisplay later refreshes those
 * rows in place. Click handlers check the current mode or button table before they pass an event
 * on.
 */
#include "frm_main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app_folders.h"
#include "app_state.h"
#include "clickable_label.h"
#include "device_rows.h"
#include "device_types.h"
#include "elided_text.h"
#include "firm_version.h"
#include "frm_unit_graphics.h"
#include "link_label.h"
#include "picture_button.h"
#include "pictures.h"
#include "qv_device.h"
#include "shown_text.h"
#include "theme.h"
#include "version_number.h"

namespace qv::ui {

namespace {

constexpr int kMargin = 16;
constexpr int kIconSize = 20;
constexpr int kGroupGap = 18;
constexpr int kColumns = 8;  // the status icon's column, then the seven columns of the rows
// Widest texts of the row columns; longer ones are cut and shown whole as a tip.
constexpr int kSerialWidth = 170;
constexpr int kCurrentWidth = 230;
// A starting value: RowTextWidths raises it when the longest error wording needs more and lowers
// it on a narrow screen.
constexpr int kStatusWidth = 360;
constexpr int kTitleWidth = 520;
// Room left on the screen around the window (its frame, a panel) when the rows must scroll.
constexpr int kScreenReserve = 96;
// Allowance for the window's frame when RowTextWidths works out how much of the screen is left for
// the texts.
constexpr int kWindowFrame = 16;

// Grid columns from left to right; the values are used as indexes. The progress bars span from
// kColInfo to kColChooser, which is 7 - 3 + 1 = 5 columns, so a column added between them is
// covered too, but kColumns and the headings must be changed with it.
enum Column {
  kColStatus,
  kColSelect,
  kColSerial,
  kColInfo,
  kColCurrent,
  kColText,
  kColRelease,
  kColChooser
};

const char* const kNoDevicesText = "No devices are connected!";
const char* const kSerialHeading = "Serial Number";
const char* const kCurrentHeading = "Current Firmware";
const char* const kChooserHeading = "Firm. Select";
const char* const kLocateLinkText =
    "If your device is non-responsive or cannot be found click here";

// The word is both the text of the button and the key of its pictures, so changing one here also
// changes which picture file is looked up. An unknown kind gives an empty word.
QString KindWord(int32_t kind) {
  switch (kind) {
    case kButtonWeb:
      return "Web";
    case kButtonCancel:
      return "Cancel";
    case kButtonExit:
      return "Exit";
    case kButtonFind:
      return "Find";
    case kButtonUpdate:
      return "Update";
    case kButtonOptions:
      return "Options";
    case kButtonOK:
      return "OK";
    case kButtonDetails:
      return "Details";
    default:
      return {};
  }
}

// Plain text keeps markup in a device's or caller's text from being interpreted: "<b>" is shown as
// it stands.
QLabel* NewLabel(QWidget* parent, const QString& text = {}) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A picture of the Icons list; a plain character stands in for a missing one.
void SetPicture(QLabel& label, const QString& key, const QString& standIn) {
  const QPixmap picture = IconPicture(key);
  if (picture.isNull()) {
    label.setText(standIn);
  } else {
    label.setPixmap(picture);
  }
  label.setProperty("imageKey", key);
}

}  // namespace

// CustomizeWindowHint turns off the default title bar buttons, so only the hints listed here apply
// and there is no minimize or maximize button. The widgets must be built before prop_DisplayMode,
// which reaches into nearly all of them.
frmMain::frmMain(MainFormEvents& events, const AppState& state, QPointer<frmUnitGraphics> graphics)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      events_(events),
      state_(state),
      graphics_(std::move(graphics)) {
  setObjectName("frmMain");
  setAutoFillBackground(true);
  QPalette windowPalette = palette();
  windowPalette.setColor(QPalette::Window, kWindowColour);
  setPalette(windowPalette);
  const QPixmap icon = ProgramPicture();
  if (!icon.isNull()) setWindowIcon(icon);
  BuildWindow();
  UpdateCaption();
  prop_DisplayMode(DisplayInitialising);
}

// Runs while the child widgets still exist, because QWidget deletes its children only after this
// body has finished; the call below still hides, lays out and resizes them.
frmMain::~frmMain() {
  A_RemoveAllDevicesFromDisplay();
}

// Creates each widget once; later code only shows, hides and fills them. The error frame must be
// built before the button bar, because the bar's code puts the sixth button place into the error
// frame's layout. The help icon is left out of the layout on purpose and is placed by
// PlaceHelpIcon.
void frmMain::BuildWindow() {
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  outer_->setSpacing(10);

  banner_ = new ClickableLabel(this);
  banner_->setObjectName("newVersionBanner");
  banner_->setTextFormat(Qt::PlainText);
  banner_->setWordWrap(true);
  banner_->setAlignment(Qt::AlignCenter);
  banner_->setCursor(FingerCursor());
  banner_->setStyleSheet(QString("QLabel { background: %1; color: white; font-weight: bold;"
                                 " border-radius: 6px; padding: 8px 12px; }")
                             .arg(kAccentColour.name()));
  connect(banner_, &ClickableLabel::clicked, this, [this] {
    if (mode_ == DisplayDeviceList) events_.GetNewerVersionClick();
  });
  outer_->addWidget(banner_, 0, Qt::AlignLeft);

  outer_->addWidget(BuildDeviceFrame());
  outer_->addWidget(BuildErrorFrame());

  title_ = NewLabel(this);
  title_->setObjectName("title");
  title_->setAlignment(Qt::AlignCenter);
  QFont titleFont = title_->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
  title_->setFont(titleFont);
  title_->setContentsMargins(0, 6, 0, 0);
  outer_->addWidget(title_);

  animation_ = new QLabel(this);
  animation_->setObjectName("animation");
  animation_->setAlignment(Qt::AlignCenter);
  outer_->addWidget(animation_, 0, Qt::AlignHCenter);

  progress_ = NewLabel(this);
  progress_->setObjectName("progress");
  progress_->setAlignment(Qt::AlignCenter);
  SetTextColour(*progress_, kMutedTextColour);
  outer_->addWidget(progress_);
  outer_->addWidget(BuildButtonBar());

  help_ = new ClickableLabel(this);
  help_->setObjectName("helpIcon");
  help_->setToolTip("Help");
  SetPicture(*help_, "Help", "?");
  connect(help_, &ClickableLabel::hovered, this,
          [this](bool inside) { SetPicture(*help_, inside ? "HelpH" : "Help", "?"); });
  connect(help_, &ClickableLabel::clicked, this, [this] {
    if (mode_ == DisplayDeviceList) events_.BtnHelpClick();
  });
}

// The five places of the bar's buttons and the error frame's one; the buttons of each mode are
// put into them by FillButtonTable.
QWidget* frmMain::BuildButtonBar() {
  bar_ = new QWidget(this);
  bar_->setObjectName("buttonBar");
  auto* barLayout = new QHBoxLayout(bar_);
  barLayout->setContentsMargins(0, 6, 0, 0);
  barLayout->setSpacing(12);
  // A temporary button is made only to learn the size of the pictures; every place then takes the
  // size of the "Web" button.
  const QSize place = PictureButton("Web", true).sizeHint();
  for (int i = 0; i < kSlotCount; ++i) {
    auto* slotPlace = new QWidget(i < 5 ? bar_ : errorFrame_);
    slotPlace->setObjectName(QString("buttonSlot%1").arg(i));
    slotPlace->setFixedSize(place);
    // The bar keeps its five places, so its width does not change with the mode.
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(i < 5);
    slotPlace->setSizePolicy(policy);
    slotPlaces_[static_cast<size_t>(i)] = slotPlace;
    if (i < 5) {
      if (i > 0) barLayout->addStretch(1);
      barLayout->addWidget(slotPlace);
    }
  }
  // Taken once, while all five places count. LayOut uses it as the least width of the window, so
  // the buttons fit even if the list is narrower.
  barWidth_ = bar_->sizeHint().width();
  // The error frame's button sits at its bottom right.
  static_cast<QGridLayout*>(errorFrame_->layout())
      ->addWidget(slotPlaces_[5], 2, 1, Qt::AlignRight | Qt::AlignBottom);
  return bar_;
}

QWidget* frmMain::BuildDeviceFrame() {
  deviceFrame_ = new QScrollArea(this);
  deviceFrame_->setObjectName("deviceFrame");
  deviceFrame_->setFrameShape(QFrame::NoFrame);
  deviceFrame_->setWidgetResizable(true);
  deviceFrame_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  deviceFrame_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the rows' controls, not the frame
  deviceFrame_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  // Created without a parent, because setWidget below hands it to the scroll area, which then owns
  // it.
  devicePanel_ = new QWidget;
  devicePanel_->setObjectName("devicePanel");
  devicePanel_->setAutoFillBackground(true);
  auto* panelLayout = new QVBoxLayout(devicePanel_);
  panelLayout->setContentsMargins(0, 0, 0, 0);

  placeholder_ = new QWidget(devicePanel_);
  auto* placeholderLayout = new QGridLayout(placeholder_);
  placeholderLayout->setContentsMargins(0, 0, 0, 0);
  placeholderLayout->setHorizontalSpacing(14);
  placeholderPicture_ = new QLabel(placeholder_);
  placeholderPicture_->setObjectName("noDevicesPicture");
  placeholderLayout->addWidget(placeholderPicture_, 0, 0);
  auto* noDevices = NewLabel(placeholder_, kNoDevicesText);
  noDevices->setObjectName("noDevices");
  QFont bigger = noDevices->font();
  bigger.setPointSizeF(bigger.pointSizeF() * 1.25);
  bigger.setBold(true);
  noDevices->setFont(bigger);
  placeholderLayout->addWidget(noDevices, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
  locateLink_ = new LinkLabel(kLocateLinkText, placeholder_);
  locateLink_->setObjectName("locateLink");
  // The link is hidden under automation as well; the test here also covers a click that arrives
  // after the mode has changed.
  connect(locateLink_, &LinkLabel::clicked, this, [this] {
    if (mode_ == DisplayDeviceList && !state_.AutomationMode) events_.BtnManualDeviceLocateClick();
  });
  placeholderLayout->addWidget(locateLink_, 1, 0, 1, 2, Qt::AlignLeft);
  panelLayout->addWidget(placeholder_);

  // All groups share this one grid, so their columns line up with each other whatever the products
  // are.
  gridHost_ = new QWidget(devicePanel_);
  grid_ = new QGridLayout(gridHost_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(10);
  grid_->setVerticalSpacing(6);
  grid_->setColumnMinimumWidth(kColStatus, kIconSize);
  panelLayout->addWidget(gridHost_);

  // This bar is not entered in groupWidgets_, so it outlives every rebuild of the list and is
  // moved from row to row by PlaceProgressBar.
  progressBar_ = NewProgressBar();
  progressBar_->setObjectName("progressBar");

  deviceFrame_->setWidget(devicePanel_);
  return deviceFrame_;
}

// The parent is gridHost_, so that must exist first. The bar starts hidden, because a new child
// would otherwise appear at the grid host's corner before it has a cell.
QProgressBar* frmMain::NewProgressBar() {
  auto* bar = new QProgressBar(gridHost_);
  bar->setRange(0, 100);
  bar->setTextVisible(true);
  bar->setAlignment(Qt::AlignCenter);
  bar->setFixedHeight(kIconSize);
  bar->hide();
  return bar;
}

QWidget* frmMain::BuildErrorFrame() {
  errorFrame_ = new QFrame(this);
  errorFrame_->setObjectName("errorFrame");
  errorFrame_->setStyleSheet(QString("#errorFrame { background: %1; border: 1px solid %2;"
                                     " border-radius: 8px; }")
                                 .arg(kErrorFrameColour.name(), kErrorFrameBorder.name()));
  auto* layout = new QGridLayout(errorFrame_);
  layout->setContentsMargins(14, 12, 12, 12);
  layout->setHorizontalSpacing(14);
  auto* alert = new QLabel(errorFrame_);
  alert->setObjectName("alertPicture");
  SetPicture(*alert, "Alert", "!");
  alert->setFixedSize(48, 48);
  layout->addWidget(alert, 0, 0, 2, 1, Qt::AlignTop);
  errorTitleLabel_ = NewLabel(errorFrame_);
  errorTitleLabel_->setObjectName("errorTitle");
  QFont large = errorTitleLabel_->font();
  large.setBold(true);
  large.setPointSizeF(large.pointSizeF() * 1.4);
  errorTitleLabel_->setFont(large);
  errorTitleLabel_->setWordWrap(true);
  layout->addWidget(errorTitleLabel_, 0, 1);
  errorMessageLabel_ = NewLabel(errorFrame_);
  errorMessageLabel_->setObjectName("errorMessage");
  errorMessageLabel_->setWordWrap(true);
  errorMessageLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  errorMessageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(errorMessageLabel_, 1, 1);
  layout->setColumnStretch(1, 1);
  return errorFrame_;
}

// ---- display mode and buttons ------------------------------------------------------------

void frmMain::FillButtonTable(int32_t mode) {
  auto fill = [this](std::array<ButtonSlot, kSlotCount> table) { slots_ = table; };
  switch (mode) {
    case DisplayCheckingWeb:
    case DisplaySearching:
      fill({{{false, kButtonWeb, false},
             {false, kButtonFind, false},
             {false, kButtonUpdate, false},
             {false, kButtonOptions, false},
             {true, kButtonCancel, true},
             {false, kButtonDetails, false}}});
      break;
    case DisplayDeviceList:
      fill({{{true, kButtonWeb, true},
             {true, kButtonFind, true},
             {true, kButtonUpdate, !groups_.empty()},
             {true, kButtonOptions, true},
             {true, kButtonExit, true},
             {false, kButtonDetails, false}}});
      break;
    case DisplayUpdating:
      // Cancel stays in reach: the run stops after the unit in hand.
      fill({{{false, kButtonWeb, false},
             {false, kButtonFind, false},
             {false, kButtonUpdate, false},
             {false, kButtonOptions, false},
             {true, kButtonCancel, true},
             {false, kButtonCancel, false}}});
      break;
    case DisplayError:
      fill({{{false, kButtonWeb, false},
             {false, kButtonFind, false},
             {false, kButtonUpdate, false},
             {false, kButtonExit, false},
             {true, kButtonOK, true},
             {true, kButtonDetails, true}}});
      break;
    default:  // initialising, and any value without a table of its own
      fill({{{false, kButtonWeb, false},
             {false, kButtonFind, false},
             {false, kButtonUpdate, false},
             {false, kButtonOptions, false},
             {false, kButtonExit, false},
             {false, kButtonDetails, false}}});
      break;
  }
  // An automation client drives the program: only Cancel stays usable.
  if (state_.AutomationMode) {
    // This can only take away: a Cancel that the table disables stays disabled. In the device list
    // nothing is left enabled, as that table has no Cancel.
    for (ButtonSlot& slot : slots_) slot.enabled = slot.enabled && slot.kind == kButtonCancel;
  }
}

// Buttons are made on first use and kept per place and kind, so place 4 can own a Cancel, an Exit
// and an OK, of which RefreshButtons shows one. The click handler carries only the place;
// ButtonClicked looks up the kind that is valid at that moment.
PictureButton* frmMain::SlotButton(int index, int32_t kind) {
  auto& byKind = slotButtons_.at(static_cast<size_t>(index));
  const auto found = byKind.find(kind);
  if (found != byKind.end()) return found->second;
  auto* button = new PictureButton(KindWord(kind), true, slotPlaces_[static_cast<size_t>(index)]);
  button->setGeometry(QRect(QPoint(0, 0), slotPlaces_[static_cast<size_t>(index)]->size()));
  connect(button, &PictureButton::clicked, this, [this, index] { ButtonClicked(index); });
  byKind.emplace(kind, button);
  return button;
}

PictureButton& frmMain::slotButton(int index) {
  return *SlotButton(index, slots_.at(static_cast<size_t>(index)).kind);
}

void frmMain::RefreshButtons() {
  for (int i = 0; i < kSlotCount; ++i) {
    const ButtonSlot& slot = slots_[static_cast<size_t>(i)];
    // This call also creates a missing button, so it must come before the loop that sets the
    // visibility; a child added to a visible parent stays hidden until it is shown.
    if (slot.kind != kButtonNone) SlotButton(i, slot.kind)->setEnabled(slot.enabled);
    for (const auto& [kind, button] : slotButtons_[static_cast<size_t>(i)]) {
      button->setVisible(kind == slot.kind);
    }
    slotPlaces_[static_cast<size_t>(i)]->setVisible(slot.visible);
  }
}

// In the device list, Update is enabled only while there is a group to update.
void frmMain::RefreshUpdateButton() {
  if (mode_ != DisplayDeviceList) return;
  FillButtonTable(mode_);
  RefreshButtons();
}

void frmMain::ButtonClicked(int index) {
  // A copy, because the handler may switch the mode and so overwrite slots_ while this call is
  // still running.
  const ButtonSlot slot = slots_.at(static_cast<size_t>(index));
  // Keys come here without passing through a button widget, so a disabled button has to be refused
  // here too.
  if (!slot.visible || !slot.enabled) return;
  switch (slot.kind) {
    case kButtonWeb:
      events_.BtnCheckWebClick();
      break;
    case kButtonCancel:
      events_.BtnCancelClick();
      break;
    case kButtonExit: {
      bool cancel = false;
      events_.BtnExitClick(cancel);
      break;
    }
    case kButtonFind:
      events_.BtnLocalUnitsClick();
      break;
    case kButtonUpdate:
      events_.BtnUpdateUnitsClick();
      break;
    case kButtonOptions:
      events_.BtnOptionsClick();
      break;
    case kButtonOK:
      events_.BtnOKClick();
      break;
    case kButtonDetails:
      events_.BtnMoreDetailsClick();
      break;
    default:
      break;
  }
}

// The order matters: mode_ and the button table come first, since the later steps read them, and
// the focus is set last, because a hidden or disabled button cannot take it. The texts of the
// progress line, banner and error are left as they are; LayOut decides which of them the new mode
// shows.
void frmMain::prop_DisplayMode(int32_t mode) {
  mode_ = mode;
  FillButtonTable(mode);
  switch (mode) {
    case DisplayInitialising:
      titleText_ = "Initializing...";
      break;
    case DisplayCheckingWeb:
      titleText_ = "Checking web for the latest software versions";
      break;
    case DisplaySearching:
      titleText_ = "Searching for connected devices";
      break;
    case DisplayDeviceList:
    case DisplayError:
      titleText_.clear();
      break;
    default:
      break;  // updating: the progress reports set it
  }
  switch (mode) {
    case DisplayCheckingWeb:
      PlayAnimation("Web Update");
      break;
    case DisplaySearching:
      PlayAnimation("Locate QV");
      break;
    case DisplayUpdating:
      PlayAnimation("Copy to QV");
      break;
    default:
      A_StopAnimation();
      break;
  }
  RefreshButtons();
  // Rows accept clicks only in the device list.
  for (Group& group : groups_) {
    for (Row& row : group.rows)
      row.selectBox->setEnabled(mode_ == DisplayDeviceList && !state_.AutomationMode);
  }
  LayOut();
  // Each mode starts with its default button in the focus, as a dialog would.
  FocusDefaultButton();
}

void frmMain::PlayAnimation(const QString& baseName) {
  const QString file =
      QString::fromStdString(GetAppFolder(AppFolderGraphics)) + "/" + baseName + ".gif";
  // Setting the same mode again lets the animation run on instead of jumping back to its first
  // frame.
  if (movie_ && animationFile_ == file && movie_->state() == QMovie::Running) return;
  A_StopAnimation();
  auto movie = std::make_unique<QMovie>(file);
  if (!movie->isValid()) return;  // no animation then; nothing to report
  animationFile_ = file;
  // The label does not own the movie; movie_ does. A_StopAnimation therefore detaches it from the
  // label before it is destroyed.
  animation_->setMovie(movie.get());
  movie_ = std::move(movie);
  movie_->start();
  // start() has loaded the first frame by now, so its size is known; before that the pixmap would
  // be empty.
  animation_->setFixedSize(movie_->currentPixmap().size());
}

// Can be called with no animation running. The label stays hidden until LayOut finds a movie and a
// mode that shows it.
void frmMain::A_StopAnimation() {
  if (movie_) movie_->stop();
  animation_->setMovie(nullptr);
  animation_->clear();
  animation_->hide();
  movie_.reset();
  animationFile_.clear();
}

// ---- lines and messages ------------------------------------------------------------------

void frmMain::prop_Title(const std::string& text) {
  titleText_ = OneLine(text);
  LayOut();
}

void frmMain::prop_ProgressString(const std::string& text) {
  progressText_ = OneLine(text);
  LayOut();
  // The event loop has ended when the program shuts down: show the line now, so that the window
  // says what happens until the process ends.
  if (events_.IsShuttingDown() && isVisible())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmMain::prop_NewVersionMessage(const std::string& text) {
  newVersionMessage_ = OneLine(text);
  LayOut();
}

void frmMain::prop_Caption(const std::string& text) {
  setWindowTitle(Latin1(text));
}

void frmMain::UpdateCaption() {
  setWindowTitle("QV Firmware Update Utility Version " +
                 QString::fromStdString(ProgramVersionString()));
}

void frmMain::A_SetErrorDisplayMessage(const std::string& title, const std::string& message) {
  errorTitle_ = OneLine(title);
  errorMessage_ = Latin1(message);
  // Line breaks are wanted in the message, unlike in the title, but a CR LF pair must become a
  // single line feed.
  errorMessage_.replace("\r\n", "\n");
  LayOut();
}

namespace {

void ShowPercent(QProgressBar& bar, float percent, const QString& label) {
  // NaN counts as 0, because clamp would pass it through and converting it to int is undefined.
  // Values outside the range are cut: -5 gives 0 and 130 gives 100.
  const double p = std::isnan(percent) ? 0.0 : std::clamp(static_cast<double>(percent), 0.0, 100.0);
  bar.setValue(static_cast<int>(std::nearbyint(p)));  // halves to the even number
  // The text rounds halves up while the bar's value takes the even neighbour: 12.5 fills the bar
  // to 12 and reads "13 %".
  const QString number = QString::number(static_cast<int>(std::floor(p + 0.5))) + " %";
  // The bar reads "%p", "%v" and "%m" in its format as placeholders: a label shows its own
  // percent signs as the full-width sign.
  QString shown = label;
  shown.replace('%', QChar(0xFF05));
  bar.setFormat(shown.isEmpty() ? number : shown + "  " + number);
}

}  // namespace

void frmMain::A_DeviceUpdateStatus(const std::string& title, const std::string& operation,
                                   float percent) {
  // A report that arrives before or after the update is dropped, so it cannot overwrite the title
  // of another mode.
  if (mode_ != DisplayUpdating) return;
  ShowPercent(*progressBar_, percent, {});
  const QString newTitle = OneLine(title), newProgress = OneLine(operation);
  // Reports may differ only in their percentage; the bar has it already, so the full layout is
  // skipped for them.
  if (newTitle == titleText_ && newProgress == progressText_) return;
  titleText_ = newTitle;
  progressText_ = newProgress;
  LayOut();
}

// Gives a unit its own bar, so several units can show progress at once, while A_DeviceUpdateStatus
// drives the one shared bar. A null or unlisted unit is ignored.
void frmMain::A_DeviceRowStatus(const DevicePtr& device, const std::string& title,
                                const std::string& operation, float percent) {
  if (mode_ != DisplayUpdating || !device) return;
  for (Group& group : groups_) {
    for (Row& row : group.rows) {
      if (row.device != device) continue;
      if (!row.bar) {
        row.bar = NewProgressBar();
        row.bar->setObjectName("rowProgressBar");
        // Entered in the list so that A_RemoveAllDevicesFromDisplay deletes the bar along with its
        // row.
        groupWidgets_.push_back(row.bar);
        // Over the row from the information button to the version chooser.
        grid_->addWidget(row.bar, row.gridRow, kColInfo, 1, kColChooser - kColInfo + 1,
                         Qt::AlignVCenter);
      }
      // The title "Copying" with the operation "Block 2" gives "Copying - Block 2"; without an
      // operation the title stands alone.
      const QString step = OneLine(operation.empty() ? title : title + " - " + operation);
      ShowPercent(*row.bar, percent, step);
      row.bar->setToolTip(step);
      row.bar->show();
      row.bar->raise();
      return;
    }
  }
}

// ---- groups and rows ---------------------------------------------------------------------

void frmMain::A_LinkDevicesToDisplay(const std::vector<DeviceRow>& rows) {
  A_RemoveAllDevicesFromDisplay();
  for (const DeviceRow& shown : rows) {
    if (!shown.device) continue;
    auto group = std::find_if(groups_.begin(), groups_.end(),
                              [&shown](const Group& g) { return g.type == shown.type; });
    if (group == groups_.end()) {
      groups_.push_back(Group{shown.type, shown.description, nullptr, nullptr, {}});
      // push_back may move the vector's storage, so the iterator is taken again before it is used.
      group = groups_.end() - 1;
    }
    group->rows.push_back(Row{shown.device, shown});
  }
  int gridRow = 0;
  // The controls are built only once groups_ is complete, because further insertions could move
  // the groups and rows they are stored in.
  for (Group& group : groups_) BuildGroupControls(group, gridRow);
  RefreshUpdateButton();
  RefreshRows();
}

// gridRow is the next free grid row and is advanced for the caller. The first group takes row 0
// for its header, 1 for the headings and 2 for the rule; with two units in rows 3 and 4, the next
// group has its gap in row 5 and its header in row 6.
void frmMain::BuildGroupControls(Group& group, int& gridRow) {
  if (gridRow > 0) grid_->setRowMinimumHeight(gridRow++, kGroupGap);
  auto keep = [this](QWidget* w) {
    groupWidgets_.push_back(w);
    return w;
  };
  auto* header = keep(new QWidget(gridHost_));
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(12);
  group.picture = new QLabel(header);
  group.picture->setObjectName("productPicture");
  // The form with the product pictures may be gone or absent; the header then has an empty label
  // in place of the picture.
  if (graphics_) {
    group.picture->setFixedSize(graphics_->prop_ImageWidth(), graphics_->prop_ImageHeight());
    graphics_->A_LoadProductImage(*group.picture, group.type, false);
  }
  headerLayout->addWidget(group.picture);
  group.title = NewLabel(header);
  group.title->setObjectName("productTitle");
  QFont titleFont = group.title->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  group.title->setFont(titleFont);
  SetTextColour(*group.title, kAccentColour);
  SetElidedText(*group.title, OneLine(group.description) + "s", kTitleWidth);
  headerLayout->addWidget(group.title, 0, Qt::AlignVCenter);
  headerLayout->addStretch(1);
  grid_->addWidget(header, gridRow++, 0, 1, kColumns);

  const std::array<const char*, 7> headings{
      "", "Serial Number", "", "Current Firmware", "Status / Update Firmware", "", "Firm. Select"};
  for (int c = 0; c < 7; ++c) {
    auto* heading =
        static_cast<QLabel*>(keep(NewLabel(gridHost_, headings[static_cast<size_t>(c)])));
    heading->setObjectName("columnHeading");
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    SetTextColour(*heading, kMutedTextColour);
    // The headings start one column after the status icon, hence the - 1: entries 0, 2, 5 and 6
    // stand over pictures and are centred like them, and the text columns are aligned left.
    const bool centred = c == kColSelect - 1 || c == kColInfo - 1 || c >= kColRelease - 1;
    grid_->addWidget(heading, gridRow, c + 1,
                     centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
  }
  ++gridRow;
  auto* rule = static_cast<QFrame*>(keep(new QFrame(gridHost_)));
  rule->setFrameShape(QFrame::HLine);
  rule->setFixedHeight(1);
  rule->setStyleSheet(QString("background: %1; border: none;").arg(kRuleColour.name()));
  grid_->addWidget(rule, gridRow++, 0, 1, kColumns);

  for (Row& row : group.rows) BuildRowControls(group, row, gridRow++);
}

// Creates the controls and connects them but leaves the changing texts and pictures to RefreshRow,
// which has to run afterwards.
void frmMain::BuildRowControls(Group&, Row& row, int gridRow) {
  row.gridRow = gridRow;
  // The click handlers keep a weak pointer to the unit: it does not keep a removed unit alive, and
  // it stays valid when the Row itself is moved or destroyed.
  const std::weak_ptr<clsQVDevice> device = row.device;
  auto picture = [this](const QString& name, const QString& tip) {
    auto* label = new ClickableLabel(gridHost_);
    label->setObjectName(name);
    label->setFixedSize(kIconSize, kIconSize);
    label->setAlignment(Qt::AlignCenter);
    label->setToolTip(tip);
    label->setAccessibleName(tip);
    groupWidgets_.push_back(label);
    return label;
  };
  auto text = [this](const QString& name) {
    QLabel* label = NewLabel(gridHost_);
    label->setObjectName(name);
    groupWidgets_.push_back(label);
    return label;
  };
  row.statusIcon = picture("statusIcon", {});
  row.selectBox = picture("selectBox", {});
  row.selectBox->setAccessibleName("Select for update");
  row.serial = text("serialNumber");
  row.info = picture("infoButton", "Click here for device information");
  SetPicture(*row.info, "Info", "i");
  row.current = text("currentFirmware");
  row.status = text("statusText");
  row.release = picture("releaseType", {});
  row.chooser = picture("versionChooser", "Click here to select a different firmware version");
  // The character is a small triangle pointing down, the usual sign of a drop-down list.
  SetPicture(*row.chooser, "DropDown", QString(QChar(0x25BE)));
  for (ClickableLabel* control : {row.selectBox, row.info, row.release, row.chooser})
    control->setFocusPolicy(Qt::StrongFocus);

  connect(row.selectBox, &ClickableLabel::clicked, this,
          [this, device] { RowEvent(device, &MainFormEvents::BtnSelectForUpdateClick); });
  connect(row.info, &ClickableLabel::clicked, this,
          [this, device] { RowEvent(device, &MainFormEvents::BtnUnitInfoClick); });
  // The release picture and the chooser do the same thing, so a click on either opens the choice
  // of firmware.
  connect(row.release, &ClickableLabel::clicked, this,
          [this, device] { RowEvent(device, &MainFormEvents::BntSelectFirmwareClick); });
  connect(row.chooser, &ClickableLabel::clicked, this,
          [this, device] { RowEvent(device, &MainFormEvents::BntSelectFirmwareClick); });

  grid_->addWidget(row.statusIcon, gridRow, kColStatus, Qt::AlignCenter);
  grid_->addWidget(row.selectBox, gridRow, kColSelect, Qt::AlignCenter);
  grid_->addWidget(row.serial, gridRow, kColSerial, Qt::AlignLeft | Qt::AlignVCenter);
  grid_->addWidget(row.info, gridRow, kColInfo, Qt::AlignCenter);
  grid_->addWidget(row.current, gridRow, kColCurrent, Qt::AlignLeft | Qt::AlignVCenter);
  grid_->addWidget(row.status, gridRow, kColText, Qt::AlignLeft | Qt::AlignVCenter);
  grid_->addWidget(row.release, gridRow, kColRelease, Qt::AlignCenter);
  grid_->addWidget(row.chooser, gridRow, kColChooser, Qt::AlignCenter);
}

void frmMain::RowEvent(const std::weak_ptr<clsQVDevice>& device,
                       void (MainFormEvents::*handler)(const DevicePtr&)) {
  if (mode_ != DisplayDeviceList || state_.AutomationMode) return;
  // The locked pointer holds the unit for the length of the call, even if the handler rebuilds the
  // list. A unit that no longer exists gives no event.
  if (const DevicePtr unit = device.lock()) (events_.*handler)(unit);
}

// Matches by device and only replaces what a row shows. A row with no entry keeps its old data,
// and an entry for an unlisted device is ignored; adding, removing or regrouping units takes
// A_LinkDevicesToDisplay.
void frmMain::A_UpdateUnitDisplay(const std::vector<DeviceRow>& rows) {
  for (Group& group : groups_) {
    for (Row& row : group.rows) {
      const auto shown = std::find_if(
          rows.begin(), rows.end(), [&row](const DeviceRow& r) { return r.device == row.device; });
      if (shown != rows.end()) row.shown = *shown;
    }
  }
  RefreshRows();
}

// The columns get their minimum widths before the texts are cut to the same widths in RefreshRow,
// so a short text does not make its column shrink and the headings stay in place.
void frmMain::RefreshRows() {
  const TextWidths widths = RowTextWidths();
  grid_->setColumnMinimumWidth(kColSerial, widths.serial);
  grid_->setColumnMinimumWidth(kColCurrent, widths.current);
  grid_->setColumnMinimumWidth(kColText, widths.status);
  grid_->setColumnMinimumWidth(kColChooser, ChooserColumnWidth());
  for (Group& group : groups_) {
    for (Row& row : group.rows) RefreshRow(row);
  }
  SetTabOrder();
  LayOut();
}

// Tab goes through every row's controls in reading order, then the buttons.
void frmMain::SetTabOrder() {
  QWidget* previous = nullptr;
  auto chain = [&previous](QWidget* next) {
    // setTabOrder links just one pair, so each control is chained to the one before it. Buttons
    // are made on first use; one made later gets its place in the chain at the next RefreshRows.
    if (previous) QWidget::setTabOrder(previous, next);
    previous = next;
  };
  for (Group& group : groups_) {
    for (Row& row : group.rows) {
      for (QWidget* w : {static_cast<QWidget*>(row.selectBox), static_cast<QWidget*>(row.info),
                         static_cast<QWidget*>(row.release), static_cast<QWidget*>(row.chooser)})
        chain(w);
    }
  }
  chain(locateLink_);
  for (auto& byKind : slotButtons_) {
    for (const auto& [kind, button] : byKind) chain(button);
  }
}

// Brings every changing control of one row in line with row.shown; it does not touch the layout,
// which RefreshRows does once for all rows.
void frmMain::RefreshRow(Row& row) {
  const DeviceRow& shown = row.shown;
  const StatusLook look = LookOf(shown.status);
  if (look.icon != StatusIcon::None) {
    SetPicture(*row.statusIcon, IconName(look.icon),
               look.icon == StatusIcon::Warning ? "!" : QString(QChar(0x2713)));
    row.statusIcon->show();
  } else {
    row.statusIcon->hide();
  }
  SetPicture(*row.selectBox, shown.selected ? "Checked" : "UnChecked",
             QString(QChar(shown.selected ? 0x2611 : 0x2610)));
  row.selectBox->setEnabled(mode_ == DisplayDeviceList && !state_.AutomationMode);

  const QString statusText =
      OneLine(StatusText(shown.status, shown.statusMessage, StatusWording::Window));
  const TextWidths widths = RowTextWidths();
  SetElidedText(*row.serial, OneLine(shown.serialNumber), widths.serial);
  SetElidedText(*row.current, OneLine(shown.currentVersions), widths.current);
  SetElidedText(*row.status, statusText, widths.status);
  // The maximum width matches the width the text was cut to, so a label cannot push its column
  // wider than RowTextWidths allows.
  row.serial->setMaximumWidth(widths.serial);
  row.current->setMaximumWidth(widths.current);
  row.status->setMaximumWidth(widths.status);
  for (QLabel* label : {row.serial, row.current, row.status}) {
    SetTextColour(*label, look.failed ? kFailureTextColour : kTextColour);
  }

  // Without firmware there is no release type to show; the chooser stays visible, so a version can
  // still be picked.
  if (shown.hasFirmware) {
    const bool production = shown.productionFirmware;
    SetPicture(*row.release, production ? "Version" : "VersionX", production ? "P" : "X");
    row.release->setToolTip(production ? "Production firmware is selected"
                                       : "Interim/experimental firmware is selected");
    row.release->show();
  } else {
    row.release->hide();
  }
}

// The widest texts the row columns may show: the screen must hold the window, and the status
// column always holds its own messages whole.
// The device list's width: its columns at their widest texts and room for the scroll bar.
int frmMain::ListWidth() const {
  const TextWidths widths = RowTextWidths();
  // Four icon columns, the chooser's column and three text columns with the 7 gaps between 8
  // columns. RowTextWidths subtracts the same parts from the screen's width, so a change to one
  // sum has to be made in the other.
  return 4 * kIconSize + ChooserColumnWidth() + widths.serial + widths.current + widths.status +
         7 * grid_->horizontalSpacing() + deviceFrame_->verticalScrollBar()->sizeHint().width() + 4;
}

int frmMain::ChooserColumnWidth() const {
  QFont bold = font();
  bold.setBold(true);
  return std::max(kIconSize, QFontMetrics(bold).horizontalAdvance(kChooserHeading));
}

frmMain::TextWidths frmMain::RowTextWidths() const {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // Measured from the real wording and font, so the error status is not cut when the font is
  // larger than usual.
  const int statusMessages = fontMetrics().horizontalAdvance(QString::fromStdString(
                                 StatusText(kStatusErrors, "", StatusWording::Window))) +
                             4;
  TextWidths widths{kSerialWidth, kCurrentWidth, std::max(kStatusWidth, statusMessages)};
  // With no screen to measure against, the preferred widths are used as they are.
  if (!screen) return widths;
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics headings(bold);
  // The icon columns, the chooser's column as wide as its heading, the scroll bar, the window
  // frame.
  const int fixed = 2 * kMargin + 4 * kIconSize + headings.horizontalAdvance(kChooserHeading) +
                    7 * grid_->horizontalSpacing() +
                    deviceFrame_->verticalScrollBar()->sizeHint().width() + 4 + kWindowFrame;
  const int room = screen->availableGeometry().width() - fixed;
  // The serial number and firmware columns are never narrower than their headings.
  const int headed =
      headings.horizontalAdvance(kSerialHeading) + headings.horizontalAdvance(kCurrentHeading);
  // The status column gives way first, down to its message width, and then the other two shrink in
  // proportion. With room for 600 pixels and a message of 300, and headings that fit in the rest,
  // status is 300 and fit is 300 / 400 = 0.75, so serial gets 127 and current 172. The lower bound
  // never exceeds the upper one, as clamp requires.
  widths.status = std::clamp(room - kSerialWidth - kCurrentWidth,
                             std::min(statusMessages, room - headed), widths.status);
  const double fit = std::clamp(
      static_cast<double>(room - widths.status) / (kSerialWidth + kCurrentWidth), 0.0, 1.0);
  widths.serial = static_cast<int>(kSerialWidth * fit);
  widths.current = static_cast<int>(kCurrentWidth * fit);
  return widths;
}

// Marks the unit whose row carries the shared progress bar while updating; the layout at the end
// of RefreshRows moves the bar there. A null device takes the bar away.
void frmMain::A_SelectDeviceForUpdate(const DevicePtr& device) {
  currentDevice_ = device;
  RefreshRows();
}

void frmMain::A_RemoveAllDevicesFromDisplay() {
  // The controls may be in the middle of their own click: they go once the event is over.
  for (QWidget* w : groupWidgets_) {
    grid_->removeWidget(w);
    w->hide();
    w->deleteLater();
  }
  groupWidgets_.clear();
  groups_.clear();
  // The grid keeps its row count after its widgets have gone, so a gap row of the old list would
  // otherwise leave an empty strip in the new one.
  for (int r = 0; r < grid_->rowCount(); ++r) grid_->setRowMinimumHeight(r, 0);
  // The shared bar is only taken out of its cell, not deleted, since the next update uses it
  // again.
  grid_->removeWidget(progressBar_);
  progressBar_->hide();
  currentDevice_.reset();
  RefreshUpdateButton();
  LayOut();
}

// The pointer leads into groups_ and is valid only until the list is next changed, so it must not
// be stored.
const frmMain::Row* frmMain::CurrentRow() const {
  if (!currentDevice_) return nullptr;
  for (const Group& group : groups_) {
    for (const Row& row : group.rows) {
      if (row.device == currentDevice_) return &row;
    }
  }
  return nullptr;
}

void frmMain::PlaceProgressBar() {
  // The rows' own bars belong to the parallel run that is under way, if any.
  for (Group& group : groups_) {
    for (Row& row : group.rows) {
      if (row.bar && mode_ != DisplayUpdating) row.bar->hide();
    }
  }
  // The bar is taken out on every layout and added again below, because the current row or the
  // mode may have changed since.
  grid_->removeWidget(progressBar_);
  const Row* row = mode_ == DisplayUpdating ? CurrentRow() : nullptr;
  if (!row) {
    progressBar_->hide();
    return;
  }
  // Over the row from the information button to the version chooser.
  grid_->addWidget(progressBar_, row->gridRow, kColInfo, 1, kColChooser - kColInfo + 1,
                   Qt::AlignVCenter);
  progressBar_->show();
  progressBar_->raise();
}

// ---- layout ------------------------------------------------------------------------------

bool frmMain::deviceFrameScrolls() const {
  // Uses visibility relative to this window, so the answer is right even before the window itself
  // is shown.
  return deviceFrame_->isVisibleTo(this) && deviceFrame_->verticalScrollBar()->maximum() > 0;
}

// Gives the list its full height if the screen allows it and otherwise lets it scroll. LayOut must
// have set the visibility of the other parts first, because only those not hidden are counted as
// used height.
void frmMain::SizeDeviceFrame(int width) {
  const bool noDevices = groups_.empty();
  placeholder_->setVisible(noDevices);
  gridHost_->setVisible(!noDevices);
  locateLink_->setVisible(noDevices && !state_.AutomationMode);
  if (noDevices && graphics_) {
    placeholderPicture_->setFixedSize(graphics_->prop_ImageWidth(), graphics_->prop_ImageHeight());
    graphics_->A_LoadProductImage(*placeholderPicture_, kDeviceUnknown, false);
  }
  // Showing or hiding the placeholder and the grid changes the hint; the layout is activated so
  // that the size read next is the new one.
  devicePanel_->layout()->activate();
  const QSize content = devicePanel_->sizeHint();
  // Everything else the window shows in this mode, so the rows get the rest of the screen.
  int others = 2 * kMargin;
  for (int i = 0; i < outer_->count(); ++i) {
    QWidget* w = outer_->itemAt(i)->widget();
    if (w && w != deviceFrame_ && !w->isHidden())
      others += w->sizeHint().height() + outer_->spacing();
  }
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const int screenHeight = screen ? screen->availableGeometry().height() : 768;
  // On a screen 800 high with 150 taken by the other parts, the list gets 800 - 96 - 150 = 554 and
  // scrolls beyond that. At least 120 is kept, however little is left.
  const int maxHeight = std::max(120, screenHeight - kScreenReserve - others);
  const bool scrolls = content.height() > maxHeight;
  deviceFrame_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn
                                                   : Qt::ScrollBarAlwaysOff);
  deviceFrame_->setFixedSize(width, std::min(content.height(), maxHeight));
}

void frmMain::SetLine(QLabel& label, const QString& text) {
  // The maximum width is read because setFixedWidth changes it at once, while the bar's actual
  // width may follow only when the layout runs. LayOut therefore fixes the bar's width before it
  // calls this.
  SetElidedText(label, text, bar_->maximumWidth());
}

// The single place where stored state becomes visible. It can be called at any time and any number
// of times, as it works from the members alone. Visibility is set first, then the width, then the
// heights and texts that depend on it, and the window is resized last.
void frmMain::LayOut() {
  if (!outer_) return;
  const bool list = mode_ == DisplayDeviceList || mode_ == DisplayUpdating;
  const bool busy = mode_ == DisplayCheckingWeb || mode_ == DisplaySearching;
  banner_->setVisible(mode_ == DisplayDeviceList && !newVersionMessage_.isEmpty());
  banner_->setText(newVersionMessage_);
  deviceFrame_->setVisible(list);
  errorFrame_->setVisible(mode_ == DisplayError);
  help_->setVisible(mode_ == DisplayDeviceList);
  title_->setVisible(busy || mode_ == DisplayUpdating);
  progress_->setVisible(mode_ != DisplayDeviceList && mode_ != DisplayError);
  animation_->setVisible(movie_ != nullptr && (busy || mode_ == DisplayUpdating));
  PlaceProgressBar();
  // Every mode has the width of the device list, so the window does not jump as content changes.
  const int width = std::max(barWidth_, ListWidth());
  bar_->setFixedWidth(width);
  if (list) SizeDeviceFrame(width);
  SetLine(*title_, titleText_);
  SetLine(*progress_, progressText_);
  banner_->setFixedWidth(width);
  if (mode_ == DisplayError) {
    errorTitleLabel_->setText(errorTitle_);
    errorMessageLabel_->setText(errorMessage_);
    errorFrame_->setFixedWidth(width);
    // Title and message wrap within the frame; the frame is at least one and a half alerts high.
    const int textWidth = width - 14 - 12 - 48 - 14;
    for (QLabel* label : {errorTitleLabel_, errorMessageLabel_}) {
      label->setFixedWidth(textWidth);
      // A wrapped label's height depends on its width, so it is fixed here; otherwise a long
      // message could be given too few lines.
      label->setFixedHeight(std::max(label->heightForWidth(textWidth), label->sizeHint().height()));
    }
    errorFrame_->setMinimumHeight(48 * 3 / 2);
    errorFrame_->layout()->activate();
  }
  if (mode_ == DisplayDeviceList && !newVersionMessage_.isEmpty()) {
    // The help icon stands at the banner's right end.
    banner_->setFixedWidth(width - help_->sizeHint().width() - 8);
  }

  outer_->invalidate();
  // The layout is recomputed now rather than with the next event, so that the size hint passed to
  // Place already covers the changes above.
  outer_->activate();
  Place(outer_->sizeHint());
  PlaceHelpIcon();
}

// The window keeps the centre of its frame where it was placed last or where the user moved it,
// and the whole frame stays within the screen's available area. The place is computed from that
// anchor every time, not from the last result, so that clamping and repeated layouts cannot
// make it wander. pos() and move() both include the frame.
void frmMain::Place(const QSize& size) {
  if (!isVisible()) {
    // Before it is shown the window has no reliable frame size, so only its size is set; Show
    // chooses the position.
    setFixedSize(size);
    return;
  }
  const QRect before = frameGeometry();
  // If the frame is not where this method last put it, the user has moved the window, and its
  // present centre becomes the new anchor.
  if (!placed_ || before.topLeft() != placedAt_) anchor_ = before.center();
  placed_ = true;
  // The difference between the frame and the content is the width of the borders and title bar,
  // added to the new content size.
  QRect frame(QPoint(0, 0), size + (before.size() - this->size()));
  frame.moveCenter(anchor_);
  if (const QScreen* screen = this->screen()) {
    const QRect available = screen->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a frame
    // 1000 wide may start at 920 at most. The left and top limits are applied last, so a frame
    // larger than the screen keeps its title bar in reach.
    frame.moveLeft(std::min(frame.left(), available.right() + 1 - frame.width()));
    frame.moveTop(std::min(frame.top(), available.bottom() + 1 - frame.height()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
  }
  setFixedSize(size);
  if (frame.topLeft() != before.topLeft()) move(frame.topLeft());
  placedAt_ = frame.topLeft();
}

// Called after each layout and resize, since no layout manages the icon. Beside a banner it is
// centred on the banner's height; without one it sits in the upper right corner, and it is raised
// so that nothing covers it.
void frmMain::PlaceHelpIcon() {
  help_->adjustSize();
  const int top =
      banner_->isHidden() ? kMargin / 2 : banner_->geometry().center().y() - help_->height() / 2;
  help_->move(width() - kMargin / 2 - help_->width(), std::max(kMargin / 2, top));
  help_->raise();
}

void frmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceHelpIcon();
}

// Lays the window out again from the current screen and font, which also brings a frame that
// sticks out back onto the screen.
void frmMain::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  LayOut();
}

void frmMain::Show() {
  // The size must be final before the window is centred, and LayOut does not move a hidden window.
  LayOut();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  show();
  raise();
  activateWindow();
  // Repeated here because the focus was last set while the window was still hidden.
  FocusDefaultButton();
}

// ---- keyboard ----------------------------------------------------------------------------

// The button Enter means when no other control has the focus: OK in an error, the only button
// while busy, Find in the device list.
int frmMain::DefaultSlot() const {
  switch (mode_) {
    case DisplayDeviceList:
      return 1;
    case DisplayCheckingWeb:
    case DisplaySearching:
    case DisplayUpdating:
    case DisplayError:
      return 4;
    default:
      return -1;
  }
}

void frmMain::FocusDefaultButton() {
  const int slot = DefaultSlot();
  if (slot < 0) return;
  const ButtonSlot& s = slots_[static_cast<size_t>(slot)];
  // If the button is hidden or disabled, as under automation, the focus stays where it is.
  if (s.visible && s.enabled) SlotButton(slot, s.kind)->setFocus(Qt::OtherFocusReason);
}

void frmMain::keyPressEvent(QKeyEvent* event) {
  // Keypad keys carry a modifier of their own, so the keypad's Enter is accepted; combinations
  // with Ctrl, Alt or Shift are passed on.
  const bool plain =
      event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  if (plain && event->key() == Qt::Key_Escape) {
    // Escape cancels what runs, or closes the error message.
    const ButtonSlot& s = slots_[4];
    // In the device list place 4 is Exit, which is left out here so that Escape does not end the
    // program.
    if (s.visible && s.enabled && (s.kind == kButtonCancel || s.kind == kButtonOK)) {
      ButtonClicked(4);
      return;
    }
  }
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    if (const int slot = DefaultSlot(); slot >= 0) {
      ButtonClicked(slot);
      // The key counts as handled even if the button was disabled, so it does not travel further.
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

// ---- closing -----------------------------------------------------------------------------

void frmMain::closeEvent(QCloseEvent* event) {
  // Once the shutdown has begun the window must not ask or refuse again.
  if (events_.IsShuttingDown()) {
    event->accept();
    return;
  }
  const ButtonSlot& exitSlot = slots_[3];
  if (exitSlot.visible && exitSlot.enabled) {
    bool cancel = false;
    // The handler can veto by setting cancel, and the window then stays open.
    events_.BtnExitClick(cancel);
    if (cancel)
      event->ignore();
    else
      event->accept();
    return;
  }
  // Refused before the box is dealt with, so the window stays open on both of the paths below.
  event->ignore();
  // The box does not wait for its answer: the operation under way goes on meanwhile.
  if (refusal_) {
    refusal_->raise();
    return;
  }
  refusal_ = new QMessageBox(
      QMessageBox::Critical, windowTitle(),
      "To prevent damage to the connected instruments the firmware update utility cannot be shut "
      "down at this moment.\nPlease wait until the current operation completes.",
      QMessageBox::Ok, this);
  refusal_->setObjectName("closeRefusal");
  // The box deletes itself when it is closed, and being non-modal it leaves the Cancel button of
  // the main window usable.
  refusal_->setAttribute(Qt::WA_DeleteOnClose);
  refusal_->setWindowModality(Qt::NonModal);
  refusal_->show();
}

}  // namespace qv::ui

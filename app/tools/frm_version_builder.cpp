/*
 * Shows a clsVersionBuilder in a dialog and passes the user's entries to it. The builder holds all
 * the values; the widgets are only a view of them. A choice goes to the builder first, and
 * refresh() then shows the whole builder state again, since one choice can change other entries.
 * Typing and check marks go to the builder without a refresh. While refresh() fills the widgets,
 * refreshing_ makes the handlers ignore the signals this causes. File choosers and the edit dialog
 * are called through function members set in the constructor.
 */
#include "frm_version_builder.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app_folders.h"
#include "frm_version_builder_edit.h"
#include "number.h"
#include "qt_paths.h"
#include "shown_text.h"

namespace qv {
namespace {

// The parent owns the list. Rows are flat, so the root decoration is off, and they must all be
// equally high for setUniformRowHeights to hold.
QTreeWidget* NewList(QWidget* parent, const char* name, const QStringList& headers) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  list->setHeaderLabels(headers);
  list->setUniformRowHeights(true);
  list->header()->setStretchLastSection(true);
  return list;
}

// The "#" target leads nowhere; it only makes the label emit linkActivated, which connectEvents()
// ties to an action. The flags let the link be reached by keyboard as well as by mouse.
QLabel* NewLink(QWidget* parent, const char* name, const QString& text) {
  auto* link = new QLabel("<a href=\"#\">" + text + "</a>", parent);
  link->setObjectName(name);
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  return link;
}

const char* KindText(SetupFileKind kind) {
  switch (kind) {
    case SetupFileKind::Application:
      return "Application";
    case SetupFileKind::Script:
      return "Script";
    case SetupFileKind::File:
      break;
  }
  return "File";
}

// Shows text in a combo box's list and as its choice; "" or an unknown text chooses nothing.
void ShowChoices(QComboBox* box, const std::vector<std::string>& choices, const std::string& chosen,
                 bool paths) {
  // The list is rebuilt each time, and findText gives -1 for a text not in it, which clears the
  // choice. Paths and other texts are converted differently, so the same conversion must serve the
  // items and the chosen text, or the search would miss.
  box->clear();
  for (const auto& c : choices) box->addItem(paths ? FromPath(c) : ui::Latin1(c));
  box->setCurrentIndex(box->findText(paths ? FromPath(chosen) : ui::Latin1(chosen)));
}

void ShowText(QLineEdit* field, const std::string& text) {
  // setText moves the cursor to the end and drops the undo history, so it is called only when the
  // text really differs.
  if (ui::Bytes(field->text()) != text) field->setText(ui::Latin1(text));
}

// Multi-line fields hold LF line ends; the builder holds the system's CR LF.
void ShowText(QPlainTextEdit* field, const std::string& text) {
  // The field's text is brought to CR LF before comparing. Compared directly, "a\nb" would differ
  // from "a\r\nb" on every refresh, and the field would be reset under the user's cursor.
  if (WithCrLf(ui::Bytes(field->toPlainText())) != text) {
    QString shown = ui::Latin1(text);
    shown.replace("\r\n", "\n");
    field->setPlainText(shown);
  }
}

// The reverse of ShowText: the LF line ends of the field become the CR LF that the builder holds.
std::string TypedText(const QPlainTextEdit* field) {
  return WithCrLf(ui::Bytes(field->toPlainText()));
}

// What to do next while the window still lacks its entries; "" once they are all shown.
QString HintFor(const clsVersionBuilder& b) {
  // The checks follow the order in which the user fills the window: the setup.dat version comes
  // first, then the device type.
  if (!b.upperGroupShown()) {
    return "Choose \"Version 1\" as the setup.dat version to begin. The entries of the new "
           "version then appear: its device type, ID code, release number and type, and the "
           "files it is made of.";
  }
  if (!b.addFilesShown()) {
    return "Choose the device type: the link that adds the firmware files and the build button "
           "then appear.";
  }
  return {};
}

}  // namespace

// The widgets must exist before their signals are connected, and the first refresh() comes last,
// when the lists it selects from are filled. The three function members can be replaced after
// construction; the handlers look them up at the time of the call.
frmVersionBuilder::frmVersionBuilder(Prompts& prompts, QWidget* parent)
    : QDialog(parent), builder_(prompts) {
  setObjectName("frmVersionBuilder");
  setWindowTitle("Firmware Version Builder");
  buildLayout();
  connectEvents();

  // A cancelled dialog gives an empty list, which addSetupFiles() takes as nothing to do.
  chooseSetupFiles = [this] {
    std::vector<std::string> paths;
    const QStringList chosen = QFileDialog::getOpenFileNames(
        this, "Add Setup Files", FromPath(GetFolderRoots().installFolder), "All Files (*)");
    for (const QString& path : chosen) paths.push_back(ToPath(path));
    return paths;
  };
  chooseArchivePath = [this](const std::string& folder, const std::string& name) {
    const QString path = QFileDialog::getSaveFileName(this, "Save Firmware Archive",
                                                      FromPath(folder) + "/" + FromPath(name),
                                                      "FirmwareArchives (*.zip);;All Files (*)");
    // An empty path means the dialog was cancelled. It becomes nullopt, so the builder can tell a
    // cancel from a path.
    return path.isEmpty() ? std::nullopt : std::optional<std::string>(ToPath(path));
  };
  runEditDialog = [](frmVersionBuilderEdit& dialog) { return dialog.exec() == QDialog::Accepted; };

  for (const auto& v : clsVersionBuilder::SetupDatVersions())
    cbo_SetupVersion->addItem(ui::Latin1(v));
  // Qt selects the first item added to an empty combo box. Setting -1 undoes that, so no version
  // looks chosen before the user chooses one.
  cbo_SetupVersion->setCurrentIndex(-1);
  refresh();
}

// Creates the widgets and their arrangement only; which of them are visible is decided in
// refresh(). Each widget has a parent that deletes it, so the member pointers own nothing.
void frmVersionBuilder::buildLayout() {
  cbo_SetupVersion = new QComboBox(this);
  cbo_SetupVersion->setObjectName("cbo_SetupVersion");
  cbo_SetupVersion->setMinimumContentsLength(12);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Setup.dat version:", this));
  top->addWidget(cbo_SetupVersion);
  top->addStretch();
  // Until the entries appear, the window says how to begin instead of standing empty.
  lbl_Hint = new QLabel(this);
  lbl_Hint->setObjectName("lbl_Hint");
  lbl_Hint->setWordWrap(true);
  lbl_Hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbl_Hint->setMargin(12);

  upperGroup = new QGroupBox("Version", this);
  upperGroup->setObjectName("upperGroup");
  cbo_DeviceType = new QComboBox(upperGroup);
  cbo_DeviceType->setObjectName("cbo_DeviceType");
  // The device types are filled in once here, and refresh() only selects among them. The ID codes
  // and boot files depend on other entries and are filled again on each refresh.
  for (const auto& name : clsVersionBuilder::DeviceTypeNames()) {
    cbo_DeviceType->addItem(ui::Latin1(name));
  }
  cbo_IDCode = new QComboBox(upperGroup);
  cbo_IDCode->setObjectName("cbo_IDCode");
  txt_IDName = new QLineEdit(upperGroup);
  txt_IDName->setObjectName("txt_IDName");
  txt_ReleaseNumber = new QLineEdit(upperGroup);
  txt_ReleaseNumber->setObjectName("txt_ReleaseNumber");
  txt_ReleaseType = new QLineEdit(upperGroup);
  txt_ReleaseType->setObjectName("txt_ReleaseType");
  txt_ReleaseType->setPlaceholderText("empty for a full production release");
  txt_VersionDisplay = new QLineEdit(upperGroup);
  txt_VersionDisplay->setObjectName("txt_VersionDisplay");
  txt_Notes = new QPlainTextEdit(upperGroup);
  txt_Notes->setObjectName("txt_Notes");
  // Tab moves on to the next entry instead of putting a tab character into the notes.
  txt_Notes->setTabChangesFocus(true);
  txt_Notes->setFixedHeight(72);
  list_SetupFiles = NewList(upperGroup, "list_SetupFiles", {"File", "Kind", "Source"});
  list_SetupFiles->setColumnWidth(0, 150);
  list_SetupFiles->setColumnWidth(1, 80);
  list_SetupFiles->setTextElideMode(Qt::ElideMiddle);
  lbl_AddSetupFiles = NewLink(upperGroup, "lbl_AddSetupFiles", "Add Setup Files");

  auto* entries = new QFormLayout;
  entries->addRow("Device type:", cbo_DeviceType);
  entries->addRow("ID code:", cbo_IDCode);
  entries->addRow("ID name:", txt_IDName);
  entries->addRow("Release number:", txt_ReleaseNumber);
  entries->addRow("Release type:", txt_ReleaseType);
  entries->addRow("Version display:", txt_VersionDisplay);
  entries->addRow("Notes:", txt_Notes);
  auto* filesHeader = new QHBoxLayout;
  filesHeader->addWidget(new QLabel("Setup files:", upperGroup));
  filesHeader->addStretch();
  filesHeader->addWidget(lbl_AddSetupFiles);
  auto* upper = new QVBoxLayout(upperGroup);
  upper->addLayout(entries);
  upper->addLayout(filesHeader);
  // The stretch of 1 gives the list the height that the entries above it leave over.
  upper->addWidget(list_SetupFiles, 1);

  lowerGroup = new QGroupBox("Flash Contents", this);
  lowerGroup->setObjectName("lowerGroup");
  cbo_BootFile = new QComboBox(lowerGroup);
  cbo_BootFile->setObjectName("cbo_BootFile");
  list_AppFiles = NewList(lowerGroup, "list_AppFiles", {"Application file", "Program", "Title"});
  list_AppFiles->setColumnWidth(0, 130);
  list_AppFiles->setColumnWidth(1, 60);
  list_AppFiles->setToolTip("Double-click a file to edit its program number and title");
  list_Scripts = NewList(lowerGroup, "list_Scripts", {"Script file"});
  txt_Finalization = new QPlainTextEdit(lowerGroup);
  txt_Finalization->setObjectName("txt_Finalization");
  txt_Finalization->setTabChangesFocus(true);
  QFont fixed("monospace");
  // The style hint lets Qt pick another typewriter font where no family named "monospace" exists.
  fixed.setStyleHint(QFont::TypeWriter);
  txt_Finalization->setFont(fixed);
  lbl_DefaultFinalization =
      NewLink(lowerGroup, "lbl_DefaultFinalization", "Load default finalization script");

  auto* boot = new QFormLayout;
  boot->addRow("Boot file:", cbo_BootFile);
  auto* finalHeader = new QHBoxLayout;
  finalHeader->addWidget(new QLabel("Finalization statements:", lowerGroup));
  finalHeader->addStretch();
  finalHeader->addWidget(lbl_DefaultFinalization);
  auto* lower = new QVBoxLayout(lowerGroup);
  lower->addLayout(boot);
  lower->addWidget(new QLabel("Application files (checked: stored in flash):", lowerGroup));
  lower->addWidget(list_AppFiles, 2);
  lower->addWidget(new QLabel("Scripts (checked: stored in flash):", lowerGroup));
  lower->addWidget(list_Scripts, 1);
  lower->addLayout(finalHeader);
  lower->addWidget(txt_Finalization, 2);

  btn_Build = new QPushButton("OK Let's try and build this version", this);
  btn_Build->setObjectName("btn_Build");
  // Push buttons in a QDialog are auto-default, so Enter in a line edit would otherwise press this
  // one and start a build.
  btn_Build->setAutoDefault(false);

  auto* columns = new QHBoxLayout;
  columns->addWidget(upperGroup, 1);
  columns->addWidget(lowerGroup, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btn_Build);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  // The hint and the columns both stretch, so the hint fills the window while the groups are
  // hidden.
  layout->addWidget(lbl_Hint, 1);
  layout->addLayout(columns, 1);
  layout->addLayout(buttons);
  resize(1040, 660);
}

void frmVersionBuilder::connectEvents() {
  // Wraps an action as a handler that accepts and ignores whatever arguments the signal has, does
  // nothing during a refresh, and shows the builder's new state afterwards. Use it for entries
  // whose change can affect others.
  auto then = [this](auto action) {
    return [this, action](auto&&...) {
      if (refreshing_) return;
      action();
      refresh();
    };
  };
  // The activated signal comes only from the user's choice, not from setCurrentIndex, so refresh()
  // can select items without choosing them again.
  connect(cbo_SetupVersion, &QComboBox::activated, this, then([this] {
            builder_.ChooseSetupDatVersion(ui::Bytes(cbo_SetupVersion->currentText()));
          }));
  connect(cbo_DeviceType, &QComboBox::activated, this,
          then([this] { builder_.ChooseDeviceType(ui::Bytes(cbo_DeviceType->currentText())); }));
  connect(cbo_IDCode, &QComboBox::activated, this,
          then([this] { builder_.ChooseIDCode(ui::Bytes(cbo_IDCode->currentText())); }));
  // Boot files are shown with FromPath, so they are read back with ToPath and not as Latin-1 text.
  connect(cbo_BootFile, &QComboBox::activated, this,
          then([this] { builder_.ChooseBootFile(ToPath(cbo_BootFile->currentText())); }));
  // Typing changes only the entry typed into, so the window is not shown again.
  connect(txt_IDName, &QLineEdit::textEdited, this,
          [this](const QString& t) { builder_.SetIDName(ui::Bytes(t)); });
  connect(txt_ReleaseNumber, &QLineEdit::textEdited, this,
          [this](const QString& t) { builder_.SetReleaseNumber(ui::Bytes(t)); });
  connect(txt_ReleaseType, &QLineEdit::textEdited, this,
          [this](const QString& t) { builder_.SetReleaseType(ui::Bytes(t)); });
  connect(txt_VersionDisplay, &QLineEdit::textEdited, this,
          [this](const QString& t) { builder_.SetVersionDisplay(ui::Bytes(t)); });
  // Unlike textEdited of the line edits, textChanged also fires when the program sets the text.
  // Without the guard, refresh() would write the shown text back into the builder.
  connect(txt_Notes, &QPlainTextEdit::textChanged, this, [this] {
    if (!refreshing_) builder_.SetNotes(TypedText(txt_Notes));
  });
  connect(txt_Finalization, &QPlainTextEdit::textChanged, this, [this] {
    if (!refreshing_) builder_.SetFinalization(TypedText(txt_Finalization));
  });
  // refresh() sets check marks too and so raises this signal; the guard drops those calls. Row
  // numbers can serve as builder indexes because refresh() adds the rows in the order of
  // appRows().
  connect(list_AppFiles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (refreshing_) return;
    builder_.SetAppStored(static_cast<size_t>(list_AppFiles->indexOfTopLevelItem(item)),
                          item->checkState(0) == Qt::Checked);
  });
  connect(list_Scripts, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (refreshing_) return;
    // The row number is the index into scriptRows(), again because the list is filled in that
    // order. No refresh is needed, as the box already shows its new state.
    builder_.SetScriptStored(static_cast<size_t>(list_Scripts->indexOfTopLevelItem(item)),
                             item->checkState(0) == Qt::Checked);
  });
  connect(list_AppFiles, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { editAppRow(list_AppFiles->indexOfTopLevelItem(item)); });
  // Keys pressed in the list reach the list and not the dialog, so the filter is what lets the
  // dialog see the Delete key.
  list_SetupFiles->installEventFilter(this);
  connect(lbl_AddSetupFiles, &QLabel::linkActivated, this, [this] { addSetupFiles(); });
  connect(lbl_DefaultFinalization, &QLabel::linkActivated, this,
          then([this] { builder_.LoadDefaultFinalization(); }));
  connect(btn_Build, &QPushButton::clicked, this, [this] { buildVersion(); });
}

bool frmVersionBuilder::eventFilter(QObject* watched, QEvent* event) {
  // The Delete key on the selected setup file removes it.
  if (watched != list_SetupFiles || event->type() != QEvent::KeyPress ||
      static_cast<QKeyEvent*>(event)->key() != Qt::Key_Delete) {
    // Everything but the Delete key on this list takes its normal course.
    return QDialog::eventFilter(watched, event);
  }
  // Without a current item the index is -1, and nothing is removed.
  const int row = list_SetupFiles->indexOfTopLevelItem(list_SetupFiles->currentItem());
  if (row >= 0) {
    builder_.RemoveSetupFile(static_cast<size_t>(row));
    refresh();
  }
  // The key counts as handled even when no row was selected, so the list does not process it
  // further.
  return true;
}

// Makes all widgets match the builder and may be called at any time outside itself. refreshing_ is
// set first and cleared last; a return between the two would leave the guarded handlers ignoring
// the user from then on.
void frmVersionBuilder::refresh() {
  refreshing_ = true;
  const auto& b = builder_;
  // The choice is set from the builder and not left as the user made it, so a choice that the
  // builder did not take over is set back.
  cbo_SetupVersion->setCurrentIndex(cbo_SetupVersion->findText(ui::Latin1(b.setupDatVersion())));
  cbo_DeviceType->setCurrentIndex(cbo_DeviceType->findText(ui::Latin1(b.deviceTypeName())));
  ShowChoices(cbo_IDCode, b.idCodes(), b.idCode(), false);
  ShowText(txt_IDName, b.idName());
  ShowText(txt_ReleaseNumber, b.releaseNumber());
  ShowText(txt_ReleaseType, b.releaseType());
  ShowText(txt_VersionDisplay, b.versionDisplay());
  ShowText(txt_Notes, b.notes());
  ShowText(txt_Finalization, b.finalization());

  // The rows are rebuilt in the builder's order, which eventFilter() relies on when it passes a
  // row number to RemoveSetupFile.
  list_SetupFiles->clear();
  for (const auto& f : b.setupFiles()) {
    auto* item = new QTreeWidgetItem(list_SetupFiles,
                                     {FromPath(f.name), KindText(f.kind), FromPath(f.sourcePath)});
    // The column shortens long paths in the middle, so the tip gives the full one.
    item->setToolTip(2, FromPath(f.sourcePath));
  }
  ShowChoices(cbo_BootFile, b.bootChoices(), b.bootFile(), true);
  list_AppFiles->clear();
  for (const auto& row : b.appRows()) {
    auto* item = new QTreeWidgetItem(
        list_AppFiles, {FromPath(row.name), ui::Latin1(row.programNumber), ui::Latin1(row.title)});
    // Setting a check state is also what gives the row its check box. The item is already in the
    // list, so this raises itemChanged.
    item->setCheckState(0, row.store ? Qt::Checked : Qt::Unchecked);
  }
  list_Scripts->clear();
  for (const auto& row : b.scriptRows()) {
    auto* item = new QTreeWidgetItem(list_Scripts, {FromPath(row.name)});
    item->setCheckState(0, row.store ? Qt::Checked : Qt::Unchecked);
  }

  lbl_Hint->setText(HintFor(b));
  // An empty hint hides its label and leaves the space to the groups.
  lbl_Hint->setVisible(!lbl_Hint->text().isEmpty());
  upperGroup->setVisible(b.upperGroupShown());
  lowerGroup->setVisible(b.lowerGroupShown());
  lbl_AddSetupFiles->setVisible(b.addFilesShown());
  btn_Build->setVisible(b.addFilesShown());
  lbl_DefaultFinalization->setVisible(b.defaultFinalizationShown());
  refreshing_ = false;
}

void frmVersionBuilder::addSetupFiles() {
  const std::vector<std::string> paths = chooseSetupFiles();
  if (paths.empty()) return;
  builder_.AddSetupFiles(paths);
  refresh();
}

void frmVersionBuilder::editAppRow(int row) {
  // The row can be -1 when the item is not a top-level one, so both ends of the range are checked
  // before the builder's rows are read.
  if (row < 0 || static_cast<size_t>(row) >= builder_.appRows().size()) return;
  // This is a reference into the builder's rows. It is used only to fill the dialog and not again
  // after EditAppRow() has changed them.
  const BuilderAppRow& app = builder_.appRows()[static_cast<size_t>(row)];
  frmVersionBuilderEdit dialog(this);
  // The builder holds the program number as text while the dialog takes a number, so it is
  // converted here; EditAppRow() gets the number back.
  dialog.A_LoadSettings(app.name, LeadingInt32(app.programNumber), app.title);
  // A dialog that is not accepted leaves the row unchanged.
  if (!runEditDialog(dialog)) return;
  int32_t number = 0;
  std::string title;
  dialog.A_GetSettings(number, title);
  builder_.EditAppRow(static_cast<size_t>(row), number, title);
  refresh();
}

void frmVersionBuilder::buildVersion() {
  // The builder gets the path chooser as a function, so it decides itself if and when the user is
  // asked for the archive's path.
  const BuildResult result = builder_.Build(chooseArchivePath);
  // The refresh comes before the focus is set, because it decides which widgets are visible and
  // rebuilds the lists.
  refresh();
  if (result.closeWindow) {
    accept();
    return;
  }
  // The window stays open, and the entry that the build result names gets the focus.
  focusEntry(result.focus);
}

void frmVersionBuilder::focusEntry(BuilderEntry entry) {
  QWidget* widget = nullptr;
  switch (entry) {
    case BuilderEntry::None:
      return;
    case BuilderEntry::SetupDatVersion:
      widget = cbo_SetupVersion;
      break;
    case BuilderEntry::DeviceType:
      widget = cbo_DeviceType;
      break;
    case BuilderEntry::IDCode:
      widget = cbo_IDCode;
      break;
    case BuilderEntry::IDName:
      widget = txt_IDName;
      break;
    case BuilderEntry::ReleaseNumber:
      widget = txt_ReleaseNumber;
      break;
    case BuilderEntry::ReleaseType:
      // The old text is selected, so typing replaces it at once.
      txt_ReleaseType->selectAll();
      widget = txt_ReleaseType;
      break;
    case BuilderEntry::VersionDisplay:
      widget = txt_VersionDisplay;
      break;
    case BuilderEntry::SetupFiles:
      widget = list_SetupFiles;
      break;
    case BuilderEntry::ApplicationFiles:
      widget = list_AppFiles;
      break;
    case BuilderEntry::BootFile:
      widget = cbo_BootFile;
      break;
    case BuilderEntry::Scripts:
      widget = list_Scripts;
      break;
    case BuilderEntry::Finalization:
      widget = txt_Finalization;
      break;
  }
  // The pointer is null until a case sets it, so a new BuilderEntry needs a case above that sets a
  // widget or returns as None does.
  widget->setFocus();
}

}  // namespace qv

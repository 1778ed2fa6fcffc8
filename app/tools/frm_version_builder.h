// "Firmware Version Builder": the window over clsVersionBuilder. Every user action goes to the
// builder; the window then shows the builder's state again.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "version_builder.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace qv {

class frmVersionBuilderEdit;

class frmVersionBuilder final : public QDialog {
  Q_OBJECT

 public:
  explicit frmVersionBuilder(Prompts& prompts, QWidget* parent = nullptr);

  void A_LinkToDataBase(clsVersionDB* database) { builder_.A_LinkToDataBase(database); }
  const clsVersionBuilder& builder() const { return builder_; }

  // The dialogs the window opens; the tests put scripted ones in their place.
  std::function<std::vector<std::string>()> chooseSetupFiles;
  clsVersionBuilder::ArchivePathChooser chooseArchivePath;
  // Shows the edit dialog modally; true when it was closed with OK.
  std::function<bool(frmVersionBuilderEdit&)> runEditDialog;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildLayout();
  void connectEvents();
  // Shows the builder's entries, lists and visibility.
  void refresh();
  void addSetupFiles();
  void editAppRow(int row);
  void buildVersion();
  void focusEntry(BuilderEntry entry);

  clsVersionBuilder builder_;
  QComboBox* cbo_SetupVersion;
  QComboBox* cbo_DeviceType;
  QComboBox* cbo_IDCode;
  QLineEdit* txt_IDName;
  QLineEdit* txt_ReleaseNumber;
  QLineEdit* txt_ReleaseType;
  QLineEdit* txt_VersionDisplay;
  QPlainTextEdit* txt_Notes;
  QTreeWidget* list_SetupFiles;
  QLabel* lbl_AddSetupFiles;
  QComboBox* cbo_BootFile;
  QTreeWidget* list_AppFiles;
  QTreeWidget* list_Scripts;
  QPlainTextEdit* txt_Finalization;
  QLabel* lbl_DefaultFinalization;
  QPushButton* btn_Build;
  QGroupBox* upperGroup;
  QGroupBox* lowerGroup;
  QLabel* lbl_Hint;
  bool refreshing_ = false;
};

}  // namespace qv

// "Firmware Database Manager": the version database as a tree on the left, the chosen
// version's details on the right; import, delete and, in the authoring mode, redirect and the
// version builder. Closing it only hides it.
#pragma once

#include <QMainWindow>
#include <functional>
#include <optional>
#include <string>

#include "clock.h"
#include "prompts.h"
#include "views.h"

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace qv {

class frmVersionBuilder;

class frmVersionDBMngr final : public QMainWindow, public DBManagerView {
  Q_OBJECT

 public:
  // The item data role that holds a tree node's or setup-file row's image key.
  static constexpr int kImageKeyRole = Qt::UserRole + 1;
  // The role that holds a version node's tag (its folder path).
  static constexpr int kTagRole = Qt::UserRole + 2;

  frmVersionDBMngr(DBManagerEvents& events, Prompts& prompts, Clock& clock,
                   QWidget* parent = nullptr);
  ~frmVersionDBMngr() override;

  void A_LinkToDataBase(clsVersionDB* database) override;
  void Show() override;
  void Hide() override { hide(); }

  // The dialogs the window opens; the tests put scripted ones in their place.
  std::function<std::optional<std::string>()> chooseArchive;
  std::function<std::optional<std::string>()> chooseRedirectPath;
  // Shows the about box modally over the window (the program's own, handed in by its creator).
  std::function<void(QWidget* parent)> showAbout;
  // Shows the builder modally (linked to the database already).
  std::function<void(frmVersionBuilder&)> runBuilder;

  // The tree as it shows the database (built now if the window has not been shown since the
  // last link).
  QTreeWidget* tree();
  QWidget* detailsPane() const { return details_; }
  QMenu* versionMenu() const { return mnu_Version; }
  QAction* deleteAction() const { return act_Delete; }
  QMenu* toolsMenu() const { return mnu_Tools; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildMenus();
  void rebuildTree();
  void buildPendingTree();
  void showSelectedNode();
  void fillDetails(const clsFirmVersion& version);
  void emptyDetails();
  void importArchive();
  void deleteSelected();
  void redirect();
  void createDistribution();

  DBManagerEvents& events_;
  Prompts& prompts_;
  Clock& clock_;
  clsVersionDB* database_ = nullptr;
  // The database was linked while the window was hidden: its tree, which takes long for a large
  // database, waits until the window is shown.
  bool treePending_ = false;
  QMenu* mnu_Version = nullptr;
  QMenu* mnu_Tools = nullptr;
  QAction* act_Delete = nullptr;
  QSplitter* splitter_ = nullptr;
  QTreeWidget* tree_View = nullptr;
  QScrollArea* detailsScroll_ = nullptr;
  QWidget* details_ = nullptr;
  QVBoxLayout* detailsLayout_ = nullptr;
  QLabel* lbl_NoSelection = nullptr;
};

}  // namespace qv

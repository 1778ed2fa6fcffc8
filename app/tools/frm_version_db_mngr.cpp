/*
 * Shows a version database as a tree and, for the selected node, a details pane built anew on each
 * selection. A_LinkToDataBase either rebuilds the tree at once or, while the window is hidden,
 * sets treePending_ so that showEvent or tree() does the work later. Each node carries its tag as
 * item data, and the details and the deletion both find their version through that tag. Menu
 * actions pass through replaceable std::function dialogs and then go to the database functions,
 * the events interface or the version builder.
 */
#include "frm_version_db_mngr.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app_folders.h"
#include "app_state.h"
#include "db_manager_model.h"
#include "firm_version.h"
#include "frm_version_builder.h"
#include "pictures.h"
#include "qt_paths.h"
#include "shown_text.h"
#include "tool_images.h"
#include "version_db.h"

namespace qv {
namespace {

constexpr int kMargin = 8;
constexpr int kHeadingGap = 16;

QLabel* Heading(const QString& text, QWidget* parent, int pointSizeStep = 2) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSize(font.pointSize() + pointSizeStep);
  label->setFont(font);
  return label;
}

QFrame* Rule(QWidget* parent) {
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  return rule;
}

// A value that the user may select and copy; its tool tip repeats it.
QLabel* Value(const QString& text, QWidget* parent, bool red = false) {
  auto* label = new QLabel(text, parent);
  label->setToolTip(text);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (red) label->setStyleSheet("color: rgb(255, 0, 0);");
  return label;
}

// Adds the nodes depth first. A null parent makes top-level items of the tree; each recursive call
// passes the item just made as the parent.
void AddNodes(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<DBTreeNode>& nodes) {
  for (const DBTreeNode& node : nodes) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, ui::Latin1(node.text));
    item->setIcon(0, ToolImage(node.image));
    // The key is stored beside the icon because a QIcon cannot be turned back into the name it was
    // loaded by.
    item->setData(0, frmVersionDBMngr::kImageKeyRole, ui::Latin1(node.image));
    item->setData(0, frmVersionDBMngr::kTagRole, FromPath(node.tag));
    if (node.bold) {
      QFont font = item->font(0);
      font.setBold(true);
      item->setFont(0, font);
    }
    AddNodes(item, tree, node.children);
    // The view keeps the expanded state, not the item, so this works only on an item that is
    // already in the tree. Both constructors above insert it at once.
    item->setExpanded(node.expanded);
  }
}

}  // namespace

frmVersionDBMngr::frmVersionDBMngr(DBManagerEvents& events, Prompts& prompts, Clock& clock,
                                   QWidget* parent)
    : QMainWindow(parent), events_(events), prompts_(prompts), clock_(clock) {
  setObjectName("frmVersionDBMngr");
  setWindowTitle("Firmware Database Manager");
  // The menu handlers read tree_View and showAbout only when they are triggered, so the menus can
  // be built before either is set.
  buildMenus();

  tree_View = new QTreeWidget(this);
  tree_View->setObjectName("tree_View");
  tree_View->setHeaderHidden(true);
  tree_View->setContextMenuPolicy(Qt::CustomContextMenu);
  tree_View->setIconSize(QSize(20, 20));
  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(kMargin, kMargin, 0, kMargin);
  leftLayout->addWidget(Heading("Version Database", left, 1));
  leftLayout->addWidget(tree_View, 1);

  details_ = new QWidget;
  details_->setObjectName("details");
  detailsLayout_ = new QVBoxLayout(details_);
  detailsLayout_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  detailsScroll_ = new QScrollArea(this);
  detailsScroll_->setWidgetResizable(true);
  detailsScroll_->setWidget(details_);
  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, kMargin, kMargin, kMargin);
  rightLayout->addWidget(Heading("Firmware Details", right, 1));
  rightLayout->addWidget(detailsScroll_, 1);
  // In place of the pane while no version is selected, so that the heading keeps its place at
  // the top instead of floating in the middle of an empty column.
  lbl_NoSelection = new QLabel("Select a version in the tree to see its details.", right);
  lbl_NoSelection->setObjectName("lbl_NoSelection");
  lbl_NoSelection->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbl_NoSelection->setEnabled(false);
  rightLayout->addWidget(lbl_NoSelection, 1);

  // The divider between the tree and the pane: dragging it sets the tree's width.
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->addWidget(left);
  splitter_->addWidget(right);
  // Neither side can be dragged down to nothing, and through the stretch factor the details side
  // takes the extra width when the window grows.
  splitter_->setChildrenCollapsible(false);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({300, 620});
  setCentralWidget(splitter_);
  resize(940, 620);

  connect(tree_View, &QTreeWidget::currentItemChanged, this, [this] { showSelectedNode(); });
  // The position arrives in viewport coordinates, hence the mapping through viewport(). The
  // context menu is the Version menu itself, so its aboutToShow handler sets the Delete action
  // here too.
  connect(tree_View, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { mnu_Version->popup(tree_View->viewport()->mapToGlobal(at)); });

  chooseArchive = [this]() -> std::optional<std::string> {
    const QString path =
        QFileDialog::getOpenFileName(this, "Select Version Archive to Import",
                                     FromPath(GetFolderRoots().installFolder) + "/*.zip",
                                     "FirmwareArchives (*.zip);;All Files (*)");
    // A cancelled dialog returns an empty string, which becomes nullopt so that importArchive
    // stops without a message.
    if (path.isEmpty()) return std::nullopt;
    return ToPath(path);
  };
  chooseRedirectPath = [this]() -> std::optional<std::string> {
    QFileDialog dialog(this, "Redirect Root Path", FromPath(GetFolderRoots().installFolder));
    // AnyFile accepts a name that does not exist, so the prefilled name can stay while the user
    // only changes the folder. The whole path, name included, goes on to RedirectRoot.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.selectFile("filename will be ignored");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
      return std::nullopt;
    }
    return ToPath(dialog.selectedFiles().front());
  };
  showAbout = [](QWidget* over) {
    QMessageBox::about(over, "About", QApplication::applicationDisplayName());
  };
  // exec() blocks until the dialog closes; createDistribution relies on this, since its builder
  // lives on the stack.
  runBuilder = [](frmVersionBuilder& builder) { builder.exec(); };

  // Sets the starting state, with the pane hidden and the hint shown. It needs the layout, the
  // scroll area and the label, so it comes after they are made.
  emptyDetails();
}

frmVersionDBMngr::~frmVersionDBMngr() = default;

void frmVersionDBMngr::buildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  connect(file->addAction("Import Firmware from Archive"), &QAction::triggered, this,
          [this] { importArchive(); });
  file->addSeparator();
  connect(file->addAction("Exit"), &QAction::triggered, this, [this] { hide(); });

  mnu_Version = menuBar()->addMenu("&Version");
  act_Delete = mnu_Version->addAction("Delete");
  connect(act_Delete, &QAction::triggered, this, [this] { deleteSelected(); });
  // Delete is set afresh each time the menu opens: enabled on a node with a tag, disabled on one
  // without a tag or when no node is current.
  connect(mnu_Version, &QMenu::aboutToShow, this, [this] {
    const QTreeWidgetItem* node = tree_View->currentItem();
    act_Delete->setEnabled(node && !node->data(0, kTagRole).toString().isEmpty());
  });

  // Kept for the menu's place; it has never had an action.
  menuBar()->addMenu("DataBase")->menuAction()->setVisible(false);

  mnu_Tools = menuBar()->addMenu("&Tools");
  connect(mnu_Tools->addAction("Create Firmware Distribution"), &QAction::triggered, this,
          [this] { createDistribution(); });
  connect(mnu_Tools->addAction("Redirect Root Path"), &QAction::triggered, this,
          [this] { redirect(); });
  // The mode is read once, while the window is being built; a later change of ATEMode does not
  // show or hide this menu.
  mnu_Tools->menuAction()->setVisible(TheAppState().ATEMode);

  QMenu* help = menuBar()->addMenu("&Help");
  connect(help->addAction("Quick Help"), &QAction::triggered, this,
          [this] { events_.HelpClick(); });
  connect(help->addAction("About"), &QAction::triggered, this, [this] { showAbout(this); });
}

void frmVersionDBMngr::A_LinkToDataBase(clsVersionDB* database) {
  database_ = database;
  if (!database_) {
    // A pending tree must not outlive its database: rebuildTree dereferences database_ without a
    // check, so treePending_ may be true only while database_ is set.
    treePending_ = false;
    emptyDetails();
    return;
  }
  setWindowTitle(FromPath(ManagerCaption(*database_)));
  if (isVisible()) {
    rebuildTree();
    showSelectedNode();
    return;
  }
  // Several links while hidden cost one rebuild, for the database linked last. The old nodes go at
  // once, since their tags belong to the previous link.
  treePending_ = true;
  tree_View->clear();
  emptyDetails();
}

void frmVersionDBMngr::buildPendingTree() {
  if (!treePending_) return;
  // Cleared first, so that further calls from showEvent or tree() find nothing to do until the
  // next link on a hidden window.
  treePending_ = false;
  rebuildTree();
  showSelectedNode();
}

QTreeWidget* frmVersionDBMngr::tree() {
  buildPendingTree();
  return tree_View;
}

void frmVersionDBMngr::showEvent(QShowEvent* event) {
  buildPendingTree();
  QMainWindow::showEvent(event);
}

void frmVersionDBMngr::Show() {
  // show() alone does not bring forward a window that is already open behind others; raise() and
  // activateWindow() do that.
  show();
  raise();
  activateWindow();
}

void frmVersionDBMngr::closeEvent(QCloseEvent* event) {
  // Ignoring the event refuses the close, and hiding keeps the object with its tree and selection
  // for the next Show().
  event->ignore();
  hide();
}

void frmVersionDBMngr::rebuildTree() {
  // Silences the tree's own signals, so that clearing and filling do not run showSelectedNode
  // against a half-built tree. The pane is therefore not updated here; callers must call
  // showSelectedNode afterwards.
  const QSignalBlocker quiet(tree_View);
  tree_View->clear();
  AddNodes(nullptr, tree_View, DatabaseTree(*database_));
}

void frmVersionDBMngr::showSelectedNode() {
  const QTreeWidgetItem* node = tree_View->currentItem();
  // The tag was stored through FromPath, and ToPath has to give back the same bytes for the lookup
  // to find the version. Without a current node the tag is empty.
  const std::string tag = node ? ToPath(node->data(0, kTagRole).toString()) : std::string();
  const auto version = database_ ? FindVersionByPath(*database_, tag) : nullptr;
  if (version)
    fillDetails(*version);
  else
    emptyDetails();
}

void frmVersionDBMngr::emptyDetails() {
  // takeAt hands over the layout item but not its widget, so both are deleted. The grids are
  // layouts inside this layout, and their widgets belong to details_, so they would stay behind if
  // only the grid were deleted. The inner loop goes one level deep, which matches what fillDetails
  // builds; a grid within a grid would need more.
  while (QLayoutItem* item = detailsLayout_->takeAt(0)) {
    if (item->widget()) delete item->widget();
    if (item->layout()) {
      while (QLayoutItem* inner = item->layout()->takeAt(0)) {
        delete inner->widget();
        delete inner;
      }
    }
    delete item;
  }
  detailsScroll_->hide();
  lbl_NoSelection->show();
}

void frmVersionDBMngr::fillDetails(const clsFirmVersion& version) {
  // Removes the previous version's widgets first, so that this can be called over a filled pane.
  // It also shows the hint, which the last lines hide again.
  emptyDetails();
  const VersionDetails d = DetailsOf(version);

  auto* picture = new QLabel(details_);
  picture->setObjectName("img_Product");
  picture->setPixmap(ui::ProductPicture(d.deviceType, true));
  detailsLayout_->addWidget(picture);
  auto* product = Heading(ui::Latin1(d.productTitle), details_);
  product->setObjectName("lbl_ProductTitle");
  detailsLayout_->addWidget(product);

  detailsLayout_->addSpacing(kHeadingGap);
  detailsLayout_->addWidget(Heading("Firmware Details", details_, 0));
  detailsLayout_->addWidget(Rule(details_));
  auto* rows = new QGridLayout;
  rows->setHorizontalSpacing(kMargin);
  rows->setColumnStretch(1, 1);
  for (size_t i = 0; i < d.rows.size(); ++i) {
    const DetailRow& row = d.rows[i];
    auto* caption = new QLabel(ui::Latin1(row.caption), details_);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    // The path row is recognised by its caption alone. If DetailsOf worded the caption
    // differently, the path would be read as Latin-1 instead of in the file system's encoding.
    const bool isPath = row.caption == "Path:";
    auto* value = Value(isPath ? FromPath(row.value) : ui::Latin1(row.value), details_, row.red);
    // Names count from 0 in row order: the third row's value is lbl_Value2. The file rows below
    // are numbered the same way.
    value->setObjectName(QString("lbl_Value%1").arg(i));
    rows->addWidget(caption, static_cast<int>(i), 0, Qt::AlignTop);
    rows->addWidget(value, static_cast<int>(i), 1);
  }
  detailsLayout_->addLayout(rows);

  detailsLayout_->addSpacing(kHeadingGap);
  detailsLayout_->addWidget(Heading("Setup Files", details_, 0));
  detailsLayout_->addWidget(Rule(details_));
  auto* files = new QGridLayout;
  files->setHorizontalSpacing(kMargin * 2);
  // The date column takes the spare width, which keeps icon, name and size close together on the
  // left.
  files->setColumnStretch(3, 1);
  for (size_t i = 0; i < d.files.size(); ++i) {
    const SetupFileRow& row = d.files[i];
    const int r = static_cast<int>(i);
    auto* icon = new QLabel(details_);
    icon->setObjectName(QString("img_File%1").arg(i));
    icon->setPixmap(ToolImage(row.image).pixmap(20, 20));
    icon->setProperty("imageKey", ui::Latin1(row.image));
    icon->setToolTip(ui::Latin1(row.imageTip));
    auto* name = new QLabel(FromPath(row.name), details_);
    name->setObjectName(QString("lbl_File%1").arg(i));
    if (row.red) name->setStyleSheet("color: rgb(255, 0, 0);");
    files->addWidget(icon, r, 0);
    files->addWidget(name, r, 1);
    files->addWidget(new QLabel(ui::Latin1(row.size), details_), r, 2, Qt::AlignRight);
    files->addWidget(new QLabel(ui::Latin1(row.date), details_), r, 3);
  }
  detailsLayout_->addLayout(files);
  // The stretch takes the leftover height, so a short list stays at the top instead of being
  // spread over the pane.
  detailsLayout_->addStretch(1);
  lbl_NoSelection->hide();
  detailsScroll_->show();
}

void frmVersionDBMngr::importArchive() {
  if (!database_) return;
  const auto archive = chooseArchive();
  if (!archive) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const MessageBoxText box = ImportArchiveAfterPause(*database_, *archive, clock_);
  // Override cursors form a stack, so each set needs its restore. It comes before the message box,
  // which would otherwise show the wait cursor while it waits for the user.
  QApplication::restoreOverrideCursor();
  prompts_.MsgBox(box.text, MsgButtons::OK, box.icon, box.title);
}

void frmVersionDBMngr::deleteSelected() {
  const QTreeWidgetItem* node = tree_View->currentItem();
  if (!database_ || !node) return;
  const std::string tag = ToPath(node->data(0, kTagRole).toString());
  // Only nodes with a tag can be deleted; this repeats the menu's test for calls that reach here
  // without the menu having opened.
  if (tag.empty()) return;
  // The deletion makes the controller link the database again, which rebuilds the tree: the
  // node is gone afterwards.
  DeleteVersionWithQuestion(*database_, tag, ui::Bytes(node->text(0)), prompts_);
}

void frmVersionDBMngr::redirect() {
  const auto path = chooseRedirectPath();
  // The window changes nothing itself: the new root goes out as a request through events_, and a
  // cancelled dialog sends none.
  if (path) events_.RedirectRequest(RedirectRoot(*path));
}

void frmVersionDBMngr::createDistribution() {
  // A new builder for each call, so no entries carry over from an earlier run. It must be linked
  // before it runs, and it gets database_ as it stands, null included.
  frmVersionBuilder builder(prompts_, this);
  builder.A_LinkToDataBase(database_);
  runBuilder(builder);
}

}  // namespace qv

/*
 * Starts a themed application with its own data folder and pictures windows into the folder named
 * on the command line. A failed write only clears saved_, so later windows are still pictured and
 * the exit code reports the failure.
 */
#include "screenshot_session.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWidget>

#include "app_folders.h"
#include "theme.h"

namespace qv::test {
namespace {

// Lets the window settle (layout, an animation's next frames) before it is pictured.
void Settle(int ms = 250) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

ScreenshotSession::ScreenshotSession(int& argc, char** argv) : app_(argc, argv) {
  if (argc < 2) {
    qWarning("usage: %s OUTPUT-FOLDER", qPrintable(QFileInfo(argv[0]).fileName()));
    return;
  }
  // A non-empty folder_ is what makes Ready() true.
  folder_ = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder_);
  ui::ApplyTheme(app_);
  SetFolderRoots({data_.str(), QV_PROGRAM_DIR});
}

void ScreenshotSession::Save(QWidget& window, const QString& name) {
  const bool shownHere = !window.isVisible();
  if (shownHere) window.show();
  QCursor::setPos(0, 0);  // nothing under the mouse
  Settle();
  const QString path = folder_ + "/" + name + ".png";
  if (!window.grab().save(path)) {
    qWarning("cannot write %s", qPrintable(path));
    saved_ = false;
  }
  if (shownHere) window.hide();
}

}  // namespace qv::test

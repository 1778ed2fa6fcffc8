#include "desktop_services.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include "shown_text.h"

namespace qv::ui {
namespace {

// Qt tells only whether it handed the link to the desktop. It does not when nothing on this
// desktop takes it: a platform without desktop services (offscreen), or no launcher such as
// xdg-open. Without a GUI application the desktop cannot be asked at all.
OpenResult Open(const QUrl& link) {
  if (!qGuiApp) return OpenResult::OtherFailure;
  return QDesktopServices::openUrl(link) ? OpenResult::Success : OpenResult::NoAssociation;
}

}  // namespace

OpenResult DesktopServices::OpenDocument(const std::string& path) {
  // The path's bytes are a file name of this system, not shown text.
  const QFileInfo file(QFile::decodeName(QByteArray::fromStdString(path)));
  // A folder of that name is no more the document than nothing at all.
  if (!file.isFile()) return OpenResult::NotFound;
  if (!file.isReadable()) return OpenResult::AccessDenied;
  return Open(QUrl::fromLocalFile(file.absoluteFilePath()));
}

OpenResult DesktopServices::OpenUrl(const std::string& url) {
  const QUrl link(Latin1(url), QUrl::StrictMode);
  // Only web pages: a link must never start a program or open a local file.
  if (!link.isValid() || (link.scheme() != "https" && link.scheme() != "http")) {
    return OpenResult::OtherFailure;
  }
  return Open(link);
}

}  // namespace qv::ui

#include "desktop_services.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "shown_text.h"

namespace qv::ui {

OpenResult DesktopServices::OpenDocument(const std::string& path) {
  const QFileInfo file(Latin1(path));
  if (!file.exists()) return OpenResult::NotFound;
  if (!file.isReadable()) return OpenResult::AccessDenied;
  // The desktop gives no reason when it cannot open a document; most often nothing handles it.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()))
             ? OpenResult::Success
             : OpenResult::NoAssociation;
}

OpenResult DesktopServices::OpenUrl(const std::string& url) {
  const QUrl link(Latin1(url), QUrl::StrictMode);
  if (!link.isValid()) return OpenResult::OtherFailure;
  return QDesktopServices::openUrl(link) ? OpenResult::Success : OpenResult::NoAssociation;
}

}  // namespace qv::ui

// Prints the help guide from its Markdown source to a PDF of A4 pages.
//
//   qvhelpdoc GUIDE.md OUT.pdf VERSION
//
// "@VERSION@" in the guide becomes VERSION; pictures are read relative to the guide's folder.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTextDocument>

#include <cstdio>

#include "guide_document.h"
#include "guide_pages.h"

namespace {

int Fail(const QString& message) {
  std::fprintf(stderr, "qvhelpdoc: %s\n", qPrintable(message));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 3) return Fail("usage: qvhelpdoc GUIDE.md OUT.pdf VERSION");
  QFile source(args[0]);
  if (!source.open(QIODevice::ReadOnly)) return Fail("cannot read " + args[0]);
  const QString markdown = QString::fromUtf8(source.readAll()).replace("@VERSION@", args[2]);

  qv::help::PageLayout layout;
  layout.unitsPerInch = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
  QTextDocument doc;
  QString error;
  if (!qv::help::LoadGuide(doc, markdown, QFileInfo(args[0]).absolutePath(), layout.Text(),
                           error)) {
    return Fail(error);
  }
  qv::help::Paginate(doc, layout);
  // Written aside first, so that a failed run never leaves a PDF that looks finished.
  const QString part = args[1] + ".part";
  if (!qv::help::WritePdf(doc, layout, part, "QV Update Help", error)) return Fail(error);
  QFile::remove(args[1]);
  if (!QFile::rename(part, args[1])) return Fail("cannot write " + args[1]);
  return 0;
}

// What the programs that picture the windows for the README share: the application with the
// program's look, the output folder named on the command line, a data folder of their own beside
// the program's artwork, and the saving of a window as a PNG file.
#pragma once

#include <QApplication>
#include <QString>
#include <string>

#include "temp_dir.h"

class QWidget;

namespace qv::test {

class ScreenshotSession {
 public:
  // The output folder is the first argument; without one, Ready() is false after a usage line.
  ScreenshotSession(int& argc, char** argv);
  bool Ready() const { return !folder_.isEmpty(); }
  // The per-user data folder, fresh for this run.
  std::string DataFolder() const { return data_.str(); }
  // Pictures the window as <name>.png in the output folder, showing it for the picture (and
  // hiding it again) when it is not shown yet.
  void Save(QWidget& window, const QString& name);
  // 0 when every picture was written.
  int ExitCode() const { return saved_ ? 0 : 1; }

 private:
  QApplication app_;
  QString folder_;
  TempDir data_;
  bool saved_ = true;
};

}  // namespace qv::test

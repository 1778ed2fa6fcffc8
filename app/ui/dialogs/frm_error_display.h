// frmErrorDisplay: the error log as a list of panels, newest at the bottom; the selected panel is
// expanded with its messages, each with an icon and wrapped text. Only the panels in view are
// drawn, so any number of instances and messages can be shown. Closing it only hides it.
#pragma once

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QTextLayout>

#include <cstdint>
#include <memory>
#include <vector>

#include "error_log.h"
#include "views.h"

namespace qv::ui {

class frmErrorDisplay final : public QAbstractScrollArea, public ErrorDisplayView {
  Q_OBJECT

 public:
  explicit frmErrorDisplay(ErrorLog& log, QWidget* parent = nullptr);
  ~frmErrorDisplay() override;
  void Show() override;
  void Hide() override;

  // Where the panel at this position (1..n) stands in the list; empty outside.
  QRect panelRect(int32_t position) const;
  // The position of the panel under a point of the visible area; 0 when there is none.
  int32_t positionAt(QPoint point) const;
  // The shown texts, as the user reads them: the title line and the time ("" when hidden).
  QString titleText(int32_t position) const;
  QString timeText(int32_t position) const;
  // The note an empty log shows instead of panels; empty while there are instances.
  QString emptyNote() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct MessageLine {
    QPixmap icon;
    std::unique_ptr<QTextLayout> text;
    int top = 0;  // below the panel's title line
    int height = 0;
  };

  void logChanged(ErrorLog::Change change, int32_t position);
  // Re-lays the expanded panel's messages (all of them, or from the first new one).
  void layoutMessages(size_t from = 0);
  void updateScrollRange();
  void scrollToSelected();
  int expandedPosition() const;
  int panelWidth() const;
  int textWidth() const;
  int64_t panelTop(int32_t position) const;
  int64_t listHeight() const;
  int panelHeight(int32_t position) const;
  bool timeFits(int32_t position) const;

  ErrorLog& log_;
  int observer_;
  std::vector<MessageLine> lines_;  // of the expanded panel
  int messagesHeight_ = 0;
  int laidOutWidth_ = -1;
};

}  // namespace qv::ui

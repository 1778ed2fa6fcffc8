/*
 * Draws the error log as a scrolled list without a widget per panel: places are worked out from
 * one title-line height plus the message height of the single expanded panel. The log holds the
 * entries and the selection; clicks and arrow keys only ask it to select, and its change
 * notifications arrive in logChanged. There the messages are laid out before the scroll range is
 * set and the view scrolled, because those steps use the message height. Positions count from 1,
 * and 0 means no panel.
 */
#include "frm_error_display.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

#include "pictures.h"
#include "shown_text.h"

namespace qv::ui {
namespace {

const QColor kSelectedBack(240, 224, 224);
const QColor kPanelBack(240, 240, 240);
const QColor kText(0x1F2A3A);
const QColor kTimeText(0x5A6577);
const QColor kBorder(0xC3CCDA);

constexpr int kIndent = 6;   // of the panels from the list's edges
constexpr int kSpacing = 4;  // between panels
constexpr int kPadding = 6;  // inside a panel
constexpr int kIconSize = 20;
constexpr int kIconGap = 6;
constexpr int kMessageGap = 4;

// A message keeps its own line breaks and tabs; other control characters show as spaces.
QString MessageText(const std::string& text) {
  QString shown = Latin1(text);
  // CR LF goes first so that it gives one break, not two; QTextLayout breaks lines at
  // LineSeparator, not at a newline character.
  shown.replace("\r\n", QString(QChar::LineSeparator));
  for (QChar& c : shown) {
    if (c == u'\n' || c == u'\r')
      c = QChar::LineSeparator;
    else if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F)
      c = u' ';
  }
  return shown;
}

QString TimeText(LogTime time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
  return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms.count()), QLocale::ShortFormat);
}

QString IconKey(const std::string& message) {
  return message.rfind("Warning", 0) == 0 ? QStringLiteral("Warning") : QStringLiteral("Error");
}

// List heights are summed in 64 bits, but QRect and the scroll bar take int, so values are held to
// 0..INT_MAX.
int Clamped(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, 0, INT_MAX));
}

}  // namespace

frmErrorDisplay::frmErrorDisplay(ErrorLog& log, QWidget* parent)
    : QAbstractScrollArea(parent), log_(log) {
  setWindowTitle("Error Log");
  setWindowFlag(Qt::Window);
  // Always shown, so the viewport's width, and with it the text wrapping, does not change as the
  // list grows.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(kIndent, kIndent, 0, kIndent);
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  verticalScrollBar()->setSingleStep(fontMetrics().height() + 2 * kPadding);
  resize(680, 440);
  // The callback holds this, so the destructor must remove it, and the log must outlive the
  // window.
  observer_ = log_.Changed.Add(
      [this](ErrorLog::Change change, int32_t position) { logChanged(change, position); });
  layoutMessages();
  updateScrollRange();
}

frmErrorDisplay::~frmErrorDisplay() {
  log_.Changed.Remove(observer_);
}

void frmErrorDisplay::Show() {
  show();
  raise();
  activateWindow();
}

void frmErrorDisplay::Hide() {
  hide();
}

// The log's selection may lie outside its entries; then nothing is expanded and this gives 0.
int frmErrorDisplay::expandedPosition() const {
  const int32_t selected = log_.prop_SelectedPosition();
  return selected >= 1 && selected <= log_.prop_NumErrors() ? selected : 0;
}

int frmErrorDisplay::panelWidth() const {
  return std::max(0, viewport()->width() - 2 * kIndent);
}

int frmErrorDisplay::textWidth() const {
  return std::max(40, panelWidth() - 2 * kPadding - kIconSize - kIconGap);
}

// Callers pass 0 to get the collapsed height. With nothing expanded, 0 equals expandedPosition(),
// so this relies on layoutMessages having set messagesHeight_ to 0.
int frmErrorDisplay::panelHeight(int32_t position) const {
  const int titleLine = fontMetrics().height() + 2 * kPadding;
  return position == expandedPosition() ? titleLine + messagesHeight_ : titleLine;
}

// Top in list coordinates, before scrolling. With a font height of 15 a title line is 27 and the
// pitch 31, so panels 1, 2 and 3 start at 4, 35 and 66; if panel 2 is expanded by 50, panel 3
// starts at 116.
int64_t frmErrorDisplay::panelTop(int32_t position) const {
  const int64_t pitch = panelHeight(0) + kSpacing;
  const int expanded = expandedPosition();
  int64_t top = kSpacing + (position - 1) * pitch;
  if (expanded != 0 && position > expanded) top += messagesHeight_;
  return top;
}

int64_t frmErrorDisplay::listHeight() const {
  const int32_t count = log_.prop_NumErrors();
  return count == 0 ? 0 : panelTop(count) + panelHeight(count) + kSpacing;
}

QRect frmErrorDisplay::panelRect(int32_t position) const {
  if (position < 1 || position > log_.prop_NumErrors()) return {};
  return QRect(kIndent, Clamped(panelTop(position)), panelWidth(), panelHeight(position));
}

int32_t frmErrorDisplay::positionAt(QPoint point) const {
  const int64_t y = int64_t{point.y()} + verticalScrollBar()->value();
  const int32_t count = log_.prop_NumErrors();
  if (count == 0 || y < 0) return 0;
  const int64_t pitch = panelHeight(0) + kSpacing;
  const int expanded = expandedPosition();
  // A first guess as if all panels were collapsed; past the expanded one it is counted again from
  // that panel's end. With pitch 31 and panel 2 (top 35) expanded to 77, y = 100 guesses 4, but
  // 100 - 116 is negative, so it is 2; y = 120 gives 2 + 1 + 4 / 31 = 3.
  int64_t position = (y - kSpacing) / pitch + 1;
  if (expanded != 0 && position > expanded) {
    const int64_t afterExpanded = y - (panelTop(expanded) + panelHeight(expanded) + kSpacing);
    position = afterExpanded < 0 ? expanded : expanded + 1 + afterExpanded / pitch;
  }
  if (position < 1 || position > count) return 0;
  const int32_t p = static_cast<int32_t>(position);
  const QRect panel = panelRect(p);
  // The guess also covers the gaps between panels and the side margins, which belong to no panel.
  // The top comes from panelTop, since panelRect's is clamped to int.
  return y >= panelTop(p) && y < panelTop(p) + panel.height() && point.x() >= kIndent &&
                 point.x() < kIndent + panel.width()
             ? p
             : 0;
}

bool frmErrorDisplay::timeFits(int32_t position) const {
  LogTime time{};
  int32_t count = 0;
  const QString title = OneLine(log_.A_GetErrorInfo(position, time, count));
  QFont bold = font();
  bold.setBold(true);
  // The title is measured in bold, as it is painted. In a panel 300 wide 288 are free, so a title
  // of 200 and a time of 80 need 292 with the gap, and the time is hidden.
  const int needed = QFontMetrics(bold).horizontalAdvance(title) + 2 * kPadding +
                     fontMetrics().horizontalAdvance(TimeText(time));
  return needed <= panelWidth() - 2 * kPadding;
}

QString frmErrorDisplay::titleText(int32_t position) const {
  LogTime time{};
  int32_t count = 0;
  return OneLine(log_.A_GetErrorInfo(position, time, count));
}

QString frmErrorDisplay::timeText(int32_t position) const {
  LogTime time{};
  int32_t count = 0;
  if (position < 1 || position > log_.prop_NumErrors()) return {};
  log_.A_GetErrorInfo(position, time, count);
  return timeFits(position) ? TimeText(time) : QString();
}

// The argument only decides whether the old lines are dropped: 0 starts over, anything else keeps
// them and adds the messages after lines_.size().
void frmErrorDisplay::layoutMessages(size_t from) {
  const int32_t expanded = expandedPosition();
  if (from == 0) lines_.clear();
  laidOutWidth_ = textWidth();
  if (expanded == 0) {
    messagesHeight_ = 0;
    return;
  }
  LogTime time{};
  int32_t count = 0;
  log_.A_GetErrorInfo(expanded, time, count);
  QTextOption wrap;
  wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  int top = lines_.empty() ? 0 : lines_.back().top + lines_.back().height + kMessageGap;
  for (int32_t m = static_cast<int32_t>(lines_.size()) + 1; m <= count; ++m) {
    const std::string message = log_.A_GetErrorMsgs(expanded, m);
    MessageLine line;
    line.icon = IconPicture(IconKey(message));
    line.text = std::make_unique<QTextLayout>(MessageText(message), font());
    line.text->setTextOption(wrap);
    line.text->beginLayout();
    qreal height = 0;
    for (QTextLine l = line.text->createLine(); l.isValid(); l = line.text->createLine()) {
      l.setLineWidth(laidOutWidth_);
      l.setPosition(QPointF(0, height));
      height += l.height();
    }
    line.text->endLayout();
    line.top = top;
    line.height = std::max(kIconSize, static_cast<int>(std::ceil(height)));
    top += line.height + kMessageGap;
    lines_.push_back(std::move(line));
  }
  // The last gap becomes the bottom padding: two messages of height 20 stand at 0 and 24 and leave
  // top at 48, so the height is 48 - 4 + 6 = 50.
  messagesHeight_ = lines_.empty() ? 0 : top - kMessageGap + kPadding;
}

void frmErrorDisplay::updateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  const int64_t visible = viewport()->height();
  bar->setPageStep(static_cast<int>(visible));
  // The range never drops below the present value, so a view scrolled past the list's end, as
  // scrollToSelected allows, does not jump when an entry arrives.
  bar->setRange(0, Clamped(std::max<int64_t>(listHeight() - visible, bar->value())));
  viewport()->update();
}

void frmErrorDisplay::scrollToSelected() {
  const int32_t expanded = expandedPosition();
  if (expanded == 0) return;
  // The selected panel's top just below the middle, never scrolling past the list's start.
  const int64_t target =
      std::max<int64_t>(0, panelTop(expanded) - viewport()->height() / 2 - kSpacing);
  QScrollBar* bar = verticalScrollBar();
  // The range is widened to the target before the value is set, because the bar clamps the value
  // to its range. With a viewport 400 high and a panel top at 1000 the target is 796, which shows
  // the panel at 204 even if it is the last.
  bar->setRange(0, Clamped(std::max<int64_t>(listHeight() - viewport()->height(), target)));
  bar->setValue(Clamped(target));
}

void frmErrorDisplay::logChanged(ErrorLog::Change change, int32_t position) {
  switch (change) {
    case ErrorLog::Change::Inserted:
      if (position == expandedPosition()) layoutMessages();
      break;
    case ErrorLog::Change::MessageAdded:
      if (position != expandedPosition()) return;  // a collapsed panel does not change
      // The size as start keeps the lines already laid out; only the new messages are wrapped.
      layoutMessages(lines_.size());
      break;
    case ErrorLog::Change::Selected:
      layoutMessages();
      updateScrollRange();
      scrollToSelected();
      return;
    case ErrorLog::Change::Cleared:
      layoutMessages();
      // Back to 0 first, because updateScrollRange keeps the range at least as large as the value.
      verticalScrollBar()->setValue(0);
      break;
  }
  updateScrollRange();
}

void frmErrorDisplay::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (textWidth() != laidOutWidth_) layoutMessages();
  updateScrollRange();
}

void frmErrorDisplay::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  if (textWidth() != laidOutWidth_) layoutMessages();
  updateScrollRange();
  scrollToSelected();
}

void frmErrorDisplay::scrollContentsBy(int, int) {
  viewport()->update();
}

QString frmErrorDisplay::emptyNote() const {
  return log_.prop_NumErrors() == 0 ? "There is nothing to show: no errors or warnings have been "
                                      "recorded."
                                    : QString();
}

void frmErrorDisplay::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const int32_t count = log_.prop_NumErrors();
  if (count == 0) {
    painter.setPen(kTimeText);
    painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, emptyNote());
    return;
  }
  const int offset = verticalScrollBar()->value();
  const QRect area = event->rect();
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics boldMetrics(bold);
  const int expanded = expandedPosition();

  // positionAt gives 0 when the area's top lies in a gap; the walk then starts at panel 1 and
  // skips those above the area.
  for (int32_t p = std::max(1, positionAt(QPoint(kIndent, area.top()))); p <= count; ++p) {
    const int64_t top = panelTop(p) - offset;
    if (top > area.bottom()) break;
    const QRect panel(kIndent, static_cast<int>(top), panelWidth(), panelHeight(p));
    if (panel.bottom() < area.top()) continue;
    painter.setPen(kBorder);
    painter.setBrush(p == expanded ? kSelectedBack : kPanelBack);
    painter.drawRect(panel.adjusted(0, 0, -1, -1));

    LogTime time{};
    int32_t messages = 0;
    const QString title = OneLine(log_.A_GetErrorInfo(p, time, messages));
    const QRect titleLine(panel.left() + kPadding, panel.top() + kPadding,
                          panel.width() - 2 * kPadding, fontMetrics().height());
    if (timeFits(p)) {
      painter.setFont(font());
      painter.setPen(kTimeText);
      painter.drawText(titleLine, Qt::AlignRight | Qt::AlignVCenter, TimeText(time));
    }
    painter.setFont(bold);
    painter.setPen(kText);
    painter.drawText(titleLine, Qt::AlignLeft | Qt::AlignVCenter,
                     boldMetrics.elidedText(title, Qt::ElideRight, titleLine.width()));
    if (p != expanded) continue;

    painter.setFont(font());
    const int messagesTop = titleLine.bottom() + 1 + kPadding;
    for (const MessageLine& line : lines_) {
      const int y = messagesTop + line.top;
      if (y > area.bottom()) break;
      if (y + line.height < area.top()) continue;
      const int x = panel.left() + kPadding;
      if (!line.icon.isNull()) painter.drawPixmap(x, y, line.icon);
      painter.setPen(kText);
      line.text->draw(&painter, QPointF(x + kIconSize + kIconGap, y + 1), {}, QRectF(area));
    }
  }
}

void frmErrorDisplay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The scroll area hands on the viewport's mouse events in the viewport's coordinates.
  const int32_t position = positionAt(event->position().toPoint());
  if (position != 0) log_.SelectPosition(position);
}

void frmErrorDisplay::keyPressEvent(QKeyEvent* event) {
  const int32_t selected = expandedPosition();
  const int32_t count = log_.prop_NumErrors();
  // With nothing selected, Down picks the first panel. Up on the first panel and Down on the last
  // go to the scroll area.
  if (event->key() == Qt::Key_Up && selected > 1) {
    log_.SelectPosition(selected - 1);
  } else if (event->key() == Qt::Key_Down && count > 0 && selected < count) {
    log_.SelectPosition(selected + 1);
  } else {
    QAbstractScrollArea::keyPressEvent(event);
  }
}

void frmErrorDisplay::closeEvent(QCloseEvent* event) {
  // The window lives on with its observer, so the list keeps following the log while hidden.
  event->ignore();
  hide();
}

}  // namespace qv::ui

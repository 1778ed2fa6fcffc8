#include "guide_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <vector>

#include "theme.h"

namespace qv::help {
namespace {

constexpr qreal kFooterPoints = 8;
// A table at most this share of a page high is never cut between pages.
constexpr qreal kShortTableShare = 0.6;

// The top and bottom of a block's first line, in document coordinates.
struct LineSpan {
  qreal top = 0;
  qreal bottom = 0;
};

LineSpan FirstLine(const QTextDocument& doc, const QTextBlock& block) {
  const QRectF box = doc.documentLayout()->blockBoundingRect(block);
  const QTextLayout* layout = block.layout();
  if (!layout || layout->lineCount() == 0) return {box.top(), box.bottom()};
  const QTextLine line = layout->lineAt(0);
  const qreal origin = box.top() - layout->boundingRect().top();
  return {origin + line.y(), origin + line.y() + line.height()};
}

// Lays the whole document out again. Qt's layout after a change of one block can leave later
// blocks without lines; a change of the page size always redoes everything.
void Relayout(QTextDocument& doc) {
  const QSizeF page = doc.pageSize();
  doc.setPageSize(QSizeF());
  doc.setPageSize(page);
  doc.documentLayout()->blockBoundingRect(doc.lastBlock());
}

int PageOf(const QTextDocument& doc, qreal y) {
  return static_cast<int>(y / doc.pageSize().height());
}

bool BreaksBefore(const QTextBlock& block) {
  return block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

// The position of the space after which a line should end instead of inside the first command
// that a line end cuts ("qvupdate -ATEMODE"); -1 when no command is cut, or only one longer than
// a line. The text keeps its plain spaces and hyphens, so a command copied from the page runs.
int SpaceBeforeCutCommand(const QTextDocument& doc) {
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    if (!layout) continue;
    const QString text = block.text();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().boolProperty(kInlineCode)) continue;
      const int start = fragment.position() - block.position();
      const QTextLine first = layout->lineForTextPosition(start);
      const QTextLine last = layout->lineForTextPosition(start + fragment.length() - 1);
      if (!first.isValid() || !last.isValid() || first.lineNumber() == last.lineNumber()) {
        continue;
      }
      for (int i = start - 1; i >= first.textStart(); --i) {
        if (text[i] == ' ') return block.position() + i;
      }
    }
  }
  return -1;
}

// Ends a line before each command that a line end would cut, first to last: an earlier line end
// only moves the commands after it.
void KeepCommandsWhole(QTextDocument& doc) {
  for (int space = SpaceBeforeCutCommand(doc); space >= 0; space = SpaceBeforeCutCommand(doc)) {
    QTextCursor cursor(&doc);
    cursor.setPosition(space);
    cursor.setPosition(space + 1, QTextCursor::KeepAnchor);
    cursor.insertText(QString(QChar::LineSeparator));
    Relayout(doc);
  }
}

// The first block that should stay with its successor but is cut from it by a page end; of a
// chain of such blocks (heading, introduction, picture) the first one on that page, so that the
// chain moves as one.
QTextBlock FirstOrphan(const QTextDocument& doc) {
  const qreal pageHeight = doc.pageSize().height();
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const QTextBlock next = block.next();
    if (!block.blockFormat().boolProperty(kKeepWithNext) || !next.isValid() ||
        BreaksBefore(block)) {
      continue;
    }
    const int page = PageOf(doc, FirstLine(doc, block).top);
    if (PageOf(doc, FirstLine(doc, next).bottom) == page) continue;
    QTextBlock start = block;
    while (start.previous().isValid() && !BreaksBefore(start) &&
           start.previous().blockFormat().boolProperty(kKeepWithNext) &&
           PageOf(doc, FirstLine(doc, start.previous()).top) == page) {
      start = start.previous();
    }
    const qreal top = FirstLine(doc, start).top;
    if (!BreaksBefore(start) && top - page * pageHeight >= 1) return start;
  }
  return {};
}

// The first short table with a row cut by a page end (Qt cuts rows between their lines). Long
// tables may run over pages.
QTextTable* FirstCutTable(const QTextDocument& doc) {
  const qreal pageHeight = doc.pageSize().height();
  for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table || table->format().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore ||
        doc.documentLayout()->frameBoundingRect(table).height() > pageHeight * kShortTableShare) {
      continue;
    }
    for (int row = 1; row < table->rows(); ++row) {
      const int page =
          PageOf(doc, FirstLine(doc, table->cellAt(row, 0).firstCursorPosition().block()).top);
      for (int column = 0; column < table->columns(); ++column) {
        const QTextBlock last = table->cellAt(row, column).lastCursorPosition().block();
        if (PageOf(doc, doc.documentLayout()->blockBoundingRect(last).bottom() - 1) > page) {
          return table;
        }
      }
    }
  }
  return nullptr;
}

// Moves headings, captioned pictures and short tables that a page end would cut to the next
// page, first to last: a move changes only what follows it, so it never undoes an earlier one.
void KeepTogether(QTextDocument& doc) {
  for (;;) {
    const QTextBlock orphan = FirstOrphan(doc);
    QTextTable* table = FirstCutTable(doc);
    if (table && (!orphan.isValid() || table->firstPosition() < orphan.position())) {
      QTextTableFormat format = table->format();
      format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      table->setFormat(format);
    } else if (orphan.isValid()) {
      QTextBlockFormat format = orphan.blockFormat();
      format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      QTextCursor(orphan).setBlockFormat(format);
    } else {
      return;
    }
    Relayout(doc);
  }
}

QTextBlock ContentsHeading(const QTextDocument& doc) {
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() == 2 && block.text().trimmed() == "Contents") {
      return block;
    }
  }
  return {};
}

std::vector<QTextBlock> SectionsAfter(const QTextBlock& contents) {
  std::vector<QTextBlock> sections;
  for (QTextBlock block = contents.next(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() == 2) sections.push_back(block);
  }
  return sections;
}

// A borderless table of section titles and page numbers (written later) after the heading.
QTextTable* InsertContents(const QTextBlock& heading, const std::vector<QTextBlock>& sections) {
  QTextCursor cursor(heading);
  cursor.movePosition(QTextCursor::EndOfBlock);
  QTextBlockFormat plain;
  plain.setBottomMargin(4);
  cursor.insertBlock(plain, QTextCharFormat());
  QTextTableFormat format;
  format.setBorder(0);
  format.setCellPadding(3);
  format.setCellSpacing(0);
  format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 90),
                                    QTextLength(QTextLength::PercentageLength, 10)});
  QTextTable* table = cursor.insertTable(static_cast<int>(sections.size()), 2, format);
  QTextCharFormat chars;
  chars.setFontPointSize(11);
  chars.setForeground(ui::kTextColour);
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  for (int row = 0; row < table->rows(); ++row) {
    QTextCursor title = table->cellAt(row, 0).firstCursorPosition();
    title.setBlockFormat(QTextBlockFormat());
    title.insertText(sections[static_cast<size_t>(row)].text().trimmed(), chars);
    QTextCursor page = table->cellAt(row, 1).firstCursorPosition();
    page.setBlockFormat(right);
    page.insertText("00", chars);
  }
  return table;
}

void WritePageNumbers(const QTextDocument& doc, QTextTable& table,
                      const std::vector<QTextBlock>& sections) {
  for (int row = 0; row < table.rows(); ++row) {
    const QTextBlock section = sections[static_cast<size_t>(row)];
    const int page = PageOf(doc, FirstLine(doc, section).top) + 1;
    const QTextTableCell cell = table.cellAt(row, 1);
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    cursor.insertText(QString::number(page));
  }
}

}  // namespace

PageGeometry PageLayout::Text() const {
  return {Units(pageWidthMm - 2 * marginMm), Units(pageHeightMm - 2 * marginMm)};
}

void Paginate(QTextDocument& doc, const PageLayout& layout) {
  const PageGeometry text = layout.Text();
  doc.setPageSize(QSizeF(text.textWidth, text.textHeight));
  const QTextBlock contents = ContentsHeading(doc);
  std::vector<QTextBlock> sections;
  QTextTable* table = nullptr;
  if (contents.isValid()) {
    sections = SectionsAfter(contents);
    table = InsertContents(contents, sections);
  }
  Relayout(doc);
  KeepCommandsWhole(doc);
  KeepTogether(doc);
  if (table) {
    WritePageNumbers(doc, *table, sections);
    Relayout(doc);
  }
}

bool WritePdf(const QTextDocument& doc, const PageLayout& layout, const QString& path,
              const QString& title, QString& error) {
  QPdfWriter pdf(path);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setTitle(title);
  pdf.setCreator(title);
  QPainter painter;
  if (!painter.begin(&pdf)) {
    error = "cannot write " + path;
    return false;
  }
  const PageGeometry text = layout.Text();
  const qreal deviceUnits = pdf.resolution() / layout.unitsPerInch;
  const qreal perMm = pdf.resolution() / 25.4;
  QFont footerFont("DejaVu Sans");
  footerFont.setPointSizeF(kFooterPoints);
  const int pages = doc.pageCount();
  for (int page = 0; page < pages; ++page) {
    if (page > 0) pdf.newPage();
    painter.save();
    painter.scale(deviceUnits, deviceUnits);
    const QRectF shown(0, page * text.textHeight, text.textWidth, text.textHeight);
    painter.translate(layout.Units(layout.marginMm), layout.Units(layout.marginMm) - shown.top());
    painter.setClipRect(shown);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = shown;
    context.palette.setColor(QPalette::Text, ui::kTextColour);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
    if (page == 0) continue;

    // The footer, in the PDF's own units so that its font keeps its point size.
    const qreal left = layout.marginMm * perMm;
    const qreal right = (layout.pageWidthMm - layout.marginMm) * perMm;
    const qreal baseline = (layout.pageHeightMm - layout.footerFromBottomMm) * perMm;
    painter.setFont(footerFont);
    painter.setPen(QPen(ui::kRuleColour, 0.3 * perMm));
    const qreal ruleY = baseline - painter.fontMetrics().ascent() - 1.5 * perMm;
    painter.drawLine(QPointF(left, ruleY), QPointF(right, ruleY));
    painter.setPen(ui::kMutedTextColour);
    const QString number = QString("Page %1 of %2").arg(page + 1).arg(pages);
    painter.drawText(QPointF(left, baseline), title);
    painter.drawText(QPointF(right - painter.fontMetrics().horizontalAdvance(number), baseline),
                     number);
  }
  if (!painter.end()) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace qv::help

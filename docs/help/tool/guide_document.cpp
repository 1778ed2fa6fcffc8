/*
 * Turns Markdown text into a styled, printable QTextDocument. LoadGuide lets Qt parse the text,
 * then walks the blocks once, styling each by its kind (page break, heading, code or body text)
 * and placing its pictures. Tables, code frames and the empty paragraphs around both are handled
 * after that walk, in passes over the whole document. The steps share no state but the document
 * itself; kKeepWithNext and kInlineCode are left in its formats as custom properties. An
 * unreadable picture stops the work with an error and leaves the document half styled.
 */
#include "guide_document.h"

#include <QDir>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <vector>

#include "theme.h"

namespace qv::help {
namespace {

const QString kTextFont = "DejaVu Sans";
const QString kCodeFont = "DejaVu Sans Mono";
constexpr qreal kBodyPoints = 10;
constexpr qreal kCodePoints = 8.5;
constexpr qreal kCaptionPoints = 8.5;
// Indexed by heading level minus one; levels deeper than 4 share the last size.
constexpr qreal kHeadingPoints[] = {24, 15, 12, 10.5};
// Screenshots are printed a little smaller than they appear on a screen of 96 dpi.
constexpr qreal kPictureScale = 0.75;
constexpr qreal kMaxPictureHeightShare = 0.5;
const QColor kCodeBackground{0xF1, 0xF3, 0xF7};

// One of the three marks is enough for a block to count as code.
bool IsCodeBlock(const QTextBlockFormat& format) {
  return format.hasProperty(QTextFormat::BlockCodeFence) ||
         format.hasProperty(QTextFormat::BlockCodeLanguage) || format.nonBreakableLines();
}

// Blank text beside the picture is ignored. An empty or invalid block gives false, so the caller
// may pass the block after the last one.
bool IsPictureOnly(const QTextBlock& block) {
  bool picture = false;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (fragment.charFormat().isImageFormat()) {
      picture = true;
    } else if (!fragment.text().trimmed().isEmpty()) {
      return false;
    }
  }
  return picture;
}

// Blank fragments do not count either way, and a block with nothing but blanks gives false.
bool IsAllItalic(const QTextBlock& block) {
  bool any = false;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (fragment.text().trimmed().isEmpty()) continue;
    if (!fragment.charFormat().fontItalic()) return false;
    any = true;
  }
  return any;
}

// The block's own character format is merged too, because an empty line has no characters to carry
// the font and would otherwise keep its old height. Merging leaves properties that the given
// format does not set.
void MergeWholeBlock(const QTextBlock& block, const QTextCharFormat& format) {
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.mergeCharFormat(format);
  cursor.mergeBlockCharFormat(format);
}

// Reads each picture once, adds it to the document and sets its printed size.
bool PlacePictures(QTextDocument& doc, const QTextBlock& block, const QDir& base,
                   const PageGeometry& page, QString& error) {
  struct Picture {
    int position;
    QTextImageFormat format;
  };
  // Collected before anything is changed, since setting a character format can split or join the
  // fragments being iterated. The positions stay valid because formatting does not change the text
  // length.
  std::vector<Picture> pictures;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (fragment.charFormat().isImageFormat()) {
      pictures.push_back({fragment.position(), fragment.charFormat().toImageFormat()});
    }
  }
  for (Picture& picture : pictures) {
    const QString name = picture.format.name();
    const QImage image(base.filePath(name));
    if (image.isNull()) {
      error = "cannot read the picture " + base.filePath(name);
      return false;
    }
    // Registered under the name the image format carries, so the document finds this copy without
    // knowing the base folder.
    doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
    // Both limits keep the proportions. With a text area of 480 by 700, a 1000 by 800 image would
    // be 750 wide, is cut to 480 by 384, and then, as the height limit is 350, to 437.5 by 350.
    qreal width = std::min(image.width() * kPictureScale, page.textWidth);
    qreal height = width * image.height() / image.width();
    const qreal maxHeight = page.textHeight * kMaxPictureHeightShare;
    if (height > maxHeight) {
      width *= maxHeight / height;
      height = maxHeight;
    }
    picture.format.setWidth(width);
    picture.format.setHeight(height);
    QTextCursor cursor(&doc);
    cursor.setPosition(picture.position);
    // A picture occupies a single character in the document.
    cursor.setPosition(picture.position + 1, QTextCursor::KeepAnchor);
    cursor.setCharFormat(picture.format);
  }
  return true;
}

void StyleHeading(const QTextBlock& block, int level) {
  // Starts from the existing format because setBlockFormat replaces the whole of it, heading level
  // included.
  QTextBlockFormat format = block.blockFormat();
  format.setTopMargin(level == 1 ? 0 : level == 2 ? 14 : 10);
  format.setBottomMargin(level == 1 ? 10 : 5);
  format.setProperty(kKeepWithNext, true);
  QTextCursor cursor(block);
  cursor.setBlockFormat(format);
  // Replaced, not merged: the reader's relative size step would override any point size.
  QTextCharFormat chars;
  chars.setFontFamilies({kTextFont});
  // Level 1 takes 24 points; level 6 is clamped to 4, index 3, and takes 10.5.
  chars.setFontPointSize(kHeadingPoints[std::min(level, 4) - 1]);
  chars.setFontWeight(QFont::Bold);
  chars.setForeground(level <= 2 ? ui::kAccentColour : ui::kTextColour);
  cursor.setBlockCharFormat(chars);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.setCharFormat(chars);
}

void StyleCode(const QTextBlock& block) {
  QTextCharFormat chars;
  chars.setFontFamilies({kCodeFont});
  chars.setFontPointSize(kCodePoints);
  MergeWholeBlock(block, chars);
}

// Puts each run of code lines in a shaded frame with some room around the text.
void FrameCode(QTextDocument& doc) {
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    // Only code directly in the root frame is framed; this also skips the lines already moved into
    // a frame by an earlier turn of the loop.
    if (!IsCodeBlock(block.blockFormat()) ||
        block.document()->frameAt(block.position()) != doc.rootFrame()) {
      continue;
    }
    QTextBlock last = block;
    while (last.next().isValid() && IsCodeBlock(last.next().blockFormat())) last = last.next();
    QTextCursor cursor(block);
    // A block's length includes its paragraph separator, which stays out of the selection: a last
    // line of 9 characters at position 40 has length 10, so the selection ends at 49.
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    QTextFrameFormat frame;
    frame.setBackground(kCodeBackground);
    frame.setPadding(5);
    frame.setTopMargin(2);
    frame.setBottomMargin(8);
    frame.setBorder(0);
    cursor.insertFrame(frame);
    // Inserting the frame rearranges the blocks, so the walk resumes from the cursor, which is now
    // inside the new frame. The remaining lines there fail the root frame test above.
    block = cursor.block();
  }
}

// Inline code and text in the body font; the Markdown reader's own choices are replaced.
void StyleRuns(QTextDocument& doc, const QTextBlock& block) {
  struct Run {
    int position;
    int length;
    bool code;
  };
  // Gathered first for the same reason as the pictures: merging formats disturbs the fragments
  // under the iterator.
  std::vector<Run> runs;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (fragment.charFormat().isImageFormat()) continue;
    // Fixed pitch is how inline code is told from text here.
    runs.push_back(
        {fragment.position(), fragment.length(), fragment.charFormat().fontFixedPitch()});
  }
  for (const Run& run : runs) {
    QTextCursor cursor(&doc);
    cursor.setPosition(run.position);
    cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
    QTextCharFormat chars;
    chars.setFontFamilies({run.code ? kCodeFont : kTextFont});
    // Inline code is set at 9 points, slightly larger than in code blocks, beside body text of 10.
    chars.setFontPointSize(run.code ? kCodePoints + 0.5 : kBodyPoints);
    if (run.code) {
      chars.setForeground(ui::kAccentColour.darker(140));
      chars.setProperty(kInlineCode, true);
    }
    // Merged, so bold, italic and links from the Markdown survive.
    cursor.mergeCharFormat(chars);
  }
}

void StyleTable(QTextTable& table) {
  QTextTableFormat format = table.format();
  format.setBorder(0);
  format.setBorderCollapse(true);
  format.setCellPadding(4);
  format.setCellSpacing(0);
  format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  // Qt repeats header rows when a table continues on another page.
  format.setHeaderRowCount(1);
  format.setTopMargin(4);
  format.setBottomMargin(8);
  table.setFormat(format);
  // A rule under every row; the cells' own borders replace the table's grid.
  for (int row = 0; row < table.rows(); ++row) {
    for (int column = 0; column < table.columns(); ++column) {
      QTextTableCell cell = table.cellAt(row, column);
      QTextTableCellFormat ruled = cell.format().toTableCellFormat();
      ruled.setBorder(0);
      ruled.setBottomBorder(0.75);
      ruled.setBottomBorderBrush(ui::kRuleColour);
      ruled.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
      cell.setFormat(ruled);
    }
  }
  for (int column = 0; column < table.columns(); ++column) {
    QTextTableCell cell = table.cellAt(0, column);
    // Read again from the cell so that the rule set in the loop above is kept.
    QTextCharFormat header = cell.format();
    header.setBackground(ui::kWindowColour.darker(104));
    cell.setFormat(header);
    QTextCursor text = cell.firstCursorPosition();
    text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    text.mergeCharFormat(bold);
  }
}

// Recurses into each child, table or not, so tables nested in other frames or in cells are styled
// too.
void StyleTables(QTextFrame& frame) {
  for (QTextFrame* child : frame.childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(child)) StyleTable(*table);
    StyleTables(*child);
  }
}

// Qt keeps an empty paragraph on each side of a table or frame: the one before takes no room,
// the one after leaves a little space under tables (whose own bottom margin is not kept).
void FlattenFrameNeighbours(QTextDocument& doc) {
  for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
    const bool table = qobject_cast<QTextTable*>(frame) != nullptr;
    // These positions lie just outside the frame, in the paragraphs before and after it.
    // Neighbours that hold text or belong to another frame keep their spacing.
    for (const int position : {frame->firstPosition() - 1, frame->lastPosition() + 1}) {
      const QTextBlock block = doc.findBlock(position);
      if (!block.isValid() || !block.text().isEmpty() || doc.frameAt(position) != doc.rootFrame()) {
        continue;
      }
      QTextBlockFormat flat = block.blockFormat();
      flat.setTopMargin(0);
      flat.setBottomMargin(0);
      const bool spaceUnder = table && position > frame->lastPosition();
      // A fixed height is needed because an empty paragraph otherwise takes a full line of its
      // font, even with zero margins.
      flat.setLineHeight(spaceUnder ? 8 : 1, QTextBlockFormat::FixedHeight);
      QTextCursor(block).setBlockFormat(flat);
    }
  }
}

}  // namespace

bool LoadGuide(QTextDocument& doc, const QString& markdown, const QString& baseFolder,
               const PageGeometry& page, QString& error) {
  QFont body(kTextFont);
  body.setPointSizeF(kBodyPoints);
  doc.setDefaultFont(body);
  doc.setDocumentMargin(0);
  doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);

  const QDir base(baseFolder);
  bool afterPicture = false;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat format = block.blockFormat();
    const bool picture = IsPictureOnly(block);
    // A horizontal rule in the Markdown serves as a page break: the line itself is removed and the
    // next block starts a new page.
    if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
      format.clearProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
      format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
      format.setTopMargin(0);
      format.setBottomMargin(0);
      QTextCursor(block).setBlockFormat(format);
    } else if (format.headingLevel() > 0) {
      StyleHeading(block, format.headingLevel());
    } else if (IsCodeBlock(format)) {
      StyleCode(block);
    } else {
      // A caption is an all-italic paragraph directly after a picture-only block; even an empty
      // block between them breaks the link.
      const bool caption = afterPicture && IsAllItalic(block);
      StyleRuns(doc, block);
      // Proportional spacing would scale with the picture's height and add a wide gap, so picture
      // lines are left alone.
      if (!picture) format.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
      // List items keep the margins the Markdown reader gave them.
      if (!block.textList()) {
        format.setTopMargin(0);
        format.setBottomMargin(6);
      }
      if (picture || caption) {
        format.setAlignment(Qt::AlignHCenter);
        format.setBottomMargin(picture ? 2 : 10);
      }
      // A sentence that introduces the picture after it ("...:") stays on the picture's page.
      if (block.text().trimmed().endsWith(':') && IsPictureOnly(block.next())) {
        format.setProperty(kKeepWithNext, true);
      }
      QTextCursor(block).setBlockFormat(format);
      if (caption) {
        // The picture was styled in the previous turn, before the caption was known, so it is
        // marked now to stay with the caption.
        QTextBlockFormat pictureFormat = block.previous().blockFormat();
        pictureFormat.setProperty(kKeepWithNext, true);
        QTextCursor(block.previous()).setBlockFormat(pictureFormat);
        QTextCharFormat small;
        small.setFontPointSize(kCaptionPoints);
        small.setForeground(ui::kMutedTextColour);
        // Has to follow StyleRuns, which would set the caption back to body size.
        MergeWholeBlock(block, small);
      }
    }
    if (!PlacePictures(doc, block, base, page, error)) return false;
    afterPicture = picture;
  }
  // Inserting frames shifts positions and blocks, so it waits until the walk is over. Flattening
  // comes last because it also has to reach the empty paragraphs beside the frames FrameCode
  // inserts, and to override the spacing the walk gave to empty paragraphs.
  StyleTables(*doc.rootFrame());
  FrameCode(doc);
  FlattenFrameNeighbours(doc);
  return true;
}

}  // namespace qv::help

// The help guide as a styled text document: Markdown read with Qt's importer, then given the
// program's look (headings, tables, code, pictures and their captions) for printed pages.
#pragma once

#include <QString>
#include <QTextDocument>
#include <QTextFormat>

namespace qv::help {

// Block property of headings, of pictures with a caption and of the sentences that introduce a
// picture: printed on the page of the block that follows them.
inline constexpr int kKeepWithNext = QTextFormat::UserProperty + 1;
// Character property of a command written in running text, which a line should not cut.
inline constexpr int kInlineCode = QTextFormat::UserProperty + 2;

// Geometry of the printed text, in the document's layout units (CSS pixels, 96 per inch).
struct PageGeometry {
  qreal textWidth = 0;
  qreal textHeight = 0;
};

// Fills doc from the Markdown text. Pictures are read from files relative to baseFolder and
// scaled to fit the text width and at most half a page in height. A thematic break ("---")
// starts a new page. Returns false with a message when a picture cannot be read.
bool LoadGuide(QTextDocument& doc, const QString& markdown, const QString& baseFolder,
               const PageGeometry& page, QString& error);

}  // namespace qv::help

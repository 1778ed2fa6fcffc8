// The help guide on A4 pages: headings kept with what follows them, the contents filled in with
// page numbers, and each page written to a PDF with a footer that numbers it.
#pragma once

#include <QString>
#include <QTextDocument>

#include "guide_document.h"

namespace qv::help {

// A4 with 20 mm margins, and a footer line in the bottom margin.
struct PageLayout {
  qreal unitsPerInch = 96;  // the text layout's units (the screen's logical dots per inch)
  qreal pageWidthMm = 210;
  qreal pageHeightMm = 297;
  qreal marginMm = 20;
  qreal footerFromBottomMm = 12;

  qreal Units(qreal mm) const { return mm / 25.4 * unitsPerInch; }
  PageGeometry Text() const;
};

// Lays the document out on pages: a line that would end inside a command in running text ends
// before it instead; a heading, a picture with its caption or the sentence that
// introduces a picture that would end a page moves to the next one, as does a short table that
// a page end would cut; the table after the heading "Contents" lists the second-level headings
// that follow it with their page numbers.
void Paginate(QTextDocument& doc, const PageLayout& layout);

// Writes the paginated document; every page but the first carries the title and its number.
bool WritePdf(const QTextDocument& doc, const PageLayout& layout, const QString& path,
              const QString& title, QString& error);

}  // namespace qv::help

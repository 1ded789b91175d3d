// Printing the node list.
#include "network/Printer.h"

#include <QFontMetrics>
#include <QPrinter>

namespace {

// Expands tabs to the next multiple of eight characters, as the list's columns are laid out.
QString ExpandTabs(const QString& line) {
    QString out;
    for (QChar c : line) {
        if (c == QLatin1Char('\t')) {
            // The do-while always emits at least one space, so a tab landing on a multiple of
            // eight still jumps a full stop: "abc\t" becomes 8 characters, "abcdefgh\t" becomes
            // 16.
            do
                out += QLatin1Char(' ');
            while (out.size() % 8 != 0);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

CPrinter::CPrinter(QPrinter& printer) : printer_(printer) {}

bool CPrinter::Start(const QString& documentName) {
    printer_.setDocName(documentName);
    if (!painter_.begin(&printer_))
        return false;
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(9);
    painter_.setFont(font);
    // The metrics are built for the printer device, so line height and page sizes are all in the
    // printer's pixels.
    const QFontMetrics metrics(font, &printer_);
    lineHeight_ = metrics.leading() + metrics.height();
    // Both margins are half an inch of the printer's logical resolution; the bottom margin reuses
    // the top one in PrintLine.
    topMargin_ = printer_.logicalDpiY() / 2;
    leftMargin_ = printer_.logicalDpiX() / 2;
    const QRect page = printer_.pageLayout().paintRectPixels(printer_.resolution());
    height_ = page.height();
    width_ = page.width();
    return true;
}

void CPrinter::NewPage() {
    // The first page is already open once the painter has begun, so only later pages need newPage.
    if (pageOpen_)
        printer_.newPage();
    pageOpen_ = true;
    y_ = topMargin_;
    ++pages_;
    lineCount_ = 0;
    painter_.setPen(Qt::black);
    // Because lineHeight_*3/2 is lineHeight_ plus lineHeight_/2, the column titles' baseline and
    // the red rule both fall half a line above the top margin: lineHeight_ 40, top 300 gives
    // header 240, baseline and rule 280.
    const int headerY = topMargin_ - lineHeight_ * 3 / 2;
    painter_.drawText(QPoint(leftMargin_, headerY + lineHeight_),
                      ExpandTabs(QStringLiteral("Address             \tNI                \t"
                                                "Type               \tMY")));
    const QString number = QString::number(pages_);
    painter_.drawText(QRect(0, headerY, width_ - leftMargin_, lineHeight_),
                      Qt::AlignRight | Qt::AlignTop, number);
    QPen red(Qt::red);
    // The pen is one hundredth of an inch wide, but never thinner than one pixel.
    red.setWidth(std::max(1, printer_.logicalDpiX() / 100));
    painter_.setPen(red);
    const int ruleY = topMargin_ - lineHeight_ / 2;
    painter_.drawLine(leftMargin_, ruleY, width_ - leftMargin_, ruleY);
}

void CPrinter::PrintLine(const QString& line) {
    // Pages open lazily: a document with no lines prints no page, and a new page starts once y_
    // passes the bottom margin.
    if (!pageOpen_ || y_ > height_ - topMargin_)
        NewPage();
    const QRect band(leftMargin_, y_, width_ - 2 * leftMargin_, lineHeight_);
    // lineCount_ restarts at each page, so every page begins with a white band and odd lines are
    // grey.
    painter_.fillRect(band, lineCount_ % 2 == 1 ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white));
    painter_.setPen(Qt::black);
    painter_.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, ExpandTabs(line));
    y_ += lineHeight_;
    ++lineCount_;
}

void CPrinter::End() {
    // The check lets End run after a failed Start or a second time.
    if (painter_.isActive())
        painter_.end();
}

// Output window: coloured appends, the line limit, the scrolling rule and help files.
#include "app/OutputDlg.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

namespace {

constexpr int kMaxLines = 50000;    // a pane holding more starts afresh at the next append
constexpr int kLinesBelowTop = 14;  // at most this many lines below the first visible one
constexpr Colour kHelpMissingColour = 255;

QFont PaneFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);  // any monospace face where Courier New is missing
    return font;
}

QColor ToQColor(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// Top of every display line of the document, in document coordinates, from the first line
// of `from` to the end.
std::vector<qreal> LineTops(const QTextDocument& document, QTextBlock from) {
    std::vector<qreal> tops;
    auto* layout = document.documentLayout();
    for (QTextBlock block = from; block.isValid(); block = block.next()) {
        const qreal blockTop = layout->blockBoundingRect(block).top();
        const QTextLayout* lines = block.layout();
        if (!lines || lines->lineCount() == 0) {
            tops.push_back(blockTop);
            continue;
        }
        for (int i = 0; i < lines->lineCount(); ++i)
            tops.push_back(blockTop + lines->lineAt(i).y());
    }
    return tops;
}

// Height of that many lines of the pane's font, measured as the pane lays them out.
qreal LinesHeight(int lines) {
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.setDefaultFont(PaneFont());
    probe.setPlainText(QStringLiteral("X\n").repeated(lines - 1) + QStringLiteral("X"));
    return probe.documentLayout()->documentSize().height();
}

int DisplayLines(const QTextBlock& block) {
    const QTextLayout* lines = block.layout();
    return lines && lines->lineCount() > 0 ? lines->lineCount() : 1;
}

}  // namespace

COutputDlg::COutputDlg(QWidget* parent) : QWidget(parent) {}

void COutputDlg::Create() {
    if (edit_)
        return;
    edit_ = new QTextEdit(this);
    edit_->setObjectName(QStringLiteral("outputText"));
    edit_->setReadOnly(true);
    edit_->setAcceptRichText(true);
    edit_->setFont(PaneFont());
    edit_->document()->setDefaultFont(PaneFont());
    QTextCharFormat format;
    format.setFont(PaneFont());
    edit_->setCurrentCharFormat(format);
    // Lines start at the top of the document without a margin, so scroll positions are line
    // positions; the pane is at least 14 lines high, the view the scrolling rule keeps.
    edit_->document()->setDocumentMargin(0);
    edit_->setMinimumHeight(static_cast<int>(std::ceil(LinesHeight(kLinesBelowTop))) +
                            2 * edit_->frameWidth());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
}

void COutputDlg::Append(const std::string& text, Colour colour) {
    if (!edit_)
        return;
    if (edit_->document()->blockCount() > kMaxLines)
        edit_->clear();
    QTextCharFormat format;
    format.setFont(PaneFont());
    format.setForeground(ToQColor(colour));
    QTextCursor cursor(edit_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromStdString(text), format);
    // Moving the caret must not scroll by itself: the view moves only by the rule below.
    QScrollBar* bar = edit_->verticalScrollBar();
    const int top = bar->value();
    edit_->setTextCursor(cursor);
    bar->setValue(top);
    KeepEndVisible();
}

void COutputDlg::Clear() {
    if (edit_)
        edit_->clear();
}

std::string COutputDlg::GetText() const {
    if (!edit_)
        return {};
    QString text = edit_->document()->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toStdString();
}

bool COutputDlg::ShowHelpFile(const std::filesystem::path& file, bool clear) {
    if (!edit_)
        return false;
    if (clear)
        Clear();
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) {
        Append("Help not available\r\n", kHelpMissingColour);
        return false;
    }
    const QByteArray bytes = in.readAll();
    QTextCursor cursor = edit_->textCursor();
    QStringDecoder decoder(QStringDecoder::encodingForHtml(bytes).value_or(QStringConverter::Utf8));
    const QString text = decoder(bytes);
    if (Qt::mightBeRichText(text))
        cursor.insertFragment(QTextDocumentFragment::fromHtml(text, edit_->document()));
    else
        cursor.insertText(text);
    edit_->setTextCursor(cursor);
    return true;
}

int COutputDlg::LineCount() const {
    if (!edit_)
        return 0;
    int count = 0;
    for (QTextBlock block = edit_->document()->begin(); block.isValid(); block = block.next())
        count += DisplayLines(block);
    return count;
}

int COutputDlg::FirstVisibleLine() const {
    if (!edit_)
        return 0;
    const qreal top = edit_->verticalScrollBar()->value();
    const std::vector<qreal> tops = LineTops(*edit_->document(), edit_->document()->begin());
    int line = 0;
    while (line + 1 < static_cast<int>(tops.size()) &&
           tops[static_cast<std::size_t>(line) + 1] <= top + 1)
        ++line;
    return line;
}

// When more than 14 lines lie below the first visible line, the view scrolls down until
// exactly 14 do. Only the last blocks are measured, so a long pane costs no more per line.
void COutputDlg::KeepEndVisible() {
    QTextDocument* document = edit_->document();
    static_cast<void>(document->documentLayout()->blockBoundingRect(document->lastBlock()));
    QTextBlock from = document->lastBlock();
    int lines = DisplayLines(from);
    while (lines < kLinesBelowTop && from.previous().isValid()) {
        from = from.previous();
        lines += DisplayLines(from);
    }
    const bool moreThanFourteen = lines > kLinesBelowTop || from.previous().isValid();
    if (lines < kLinesBelowTop || !moreThanFourteen)
        return;
    const std::vector<qreal> tops = LineTops(*document, from);
    const int target = qRound(tops[tops.size() - kLinesBelowTop]);
    QScrollBar* bar = edit_->verticalScrollBar();
    if (bar->value() < target)
        bar->setValue(target);
}

// The node-list printer: lines with tab expansion on alternating grey and white backgrounds,
// a page header with the column titles, the page number and a red rule, and page breaks.
#pragma once

#include <QFont>
#include <QPainter>
#include <QString>

class QPrinter;

class CPrinter {
  public:
    explicit CPrinter(QPrinter& printer);
    // Starts the document named after the application; false when the printer refuses.
    bool Start(const QString& documentName);
    void PrintLine(const QString& line);
    void End();
    int Pages() const { return pages_; }

  private:
    void NewPage();

    QPrinter& printer_;
    QPainter painter_;
    int lineHeight_ = 0;
    int topMargin_ = 0;
    int leftMargin_ = 0;
    int height_ = 0;
    int width_ = 0;
    int y_ = 0;
    int pages_ = 0;
    int lineCount_ = 0;
    bool pageOpen_ = false;
};

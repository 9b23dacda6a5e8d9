#pragma once

#include <QString>

// How a conversion's progress reads wherever the client shows it (the
// compose window's bar, the main window's status bar): the file and its
// place among the documents, then the page when the converter knows it.
class ConversionProgressText
{
public:
    ConversionProgressText() = delete;

    // "正在转换 a.pdf (1/2), 第 3/10 页"; without the page count
    // "…, 第 3 页"; without the page "…, 已转换 N 页".
    static QString Of(int document, int documents, const QString& name, int pagesDone, int page,
                      int pages);
};

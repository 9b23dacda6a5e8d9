#pragma once

#include <QByteArray>
#include <QString>

// The line protocol between the client and tessary-page-text-reader, the program
// that reads fax pages with Tesseract in a process of its own.
//
//   reader, once its model is loaded:   "READY\n" or "FAIL <reason>\n"
//   client, for each page:              "<page> <image path, percent-encoded>\n"
//   reader:                             "TEXT <bytes>\n" and that many bytes of
//                                       UTF-8 text, or "FAIL <reason>\n"
//
// Pages count from 1. The path is percent-encoded so that no file name can
// end a line early; the text is length-prefixed as it may hold any byte.
namespace PageTextReaderProtocol
{
QByteArray Request(const QString& image, int page);
// False for a line that is no request.
bool ParseRequest(const QByteArray& line, QString* image, int* page);

QByteArray Ready();
QByteArray Text(const QByteArray& utf8);
// The reason on one line.
QByteArray Failure(const QString& reason);

struct Reply
{
    enum Kind
    {
        Invalid,
        Ready,
        Text,    // length bytes of text follow
        Failure, // reason says why
    };
    Kind kind = Invalid;
    qint64 length = 0;
    QString reason;
};
Reply ParseReply(const QByteArray& line);
} // namespace PageTextReaderProtocol

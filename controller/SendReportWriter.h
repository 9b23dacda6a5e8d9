#pragma once

#include "SendReportSettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class CObjFaxInfoDB;
struct FAX_INFO_SEND;

// The worker side of SendReportControl: lives on its thread, reads the sent faxes
// through a read-only store connection of its own (a user's store is opened
// when first needed) and writes their reports. A report already in the
// folder is not written again: a fax's states may be told more than once
// after it has ended.
class SendReportWriter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SendReportWriter() override;

    // The report of one fax, if it has ended and the settings ask for it.
    void WriteOne(const std::string& userDir, const SendReportSettings& settings, uint32_t localId);
    // The reports of the faxes that ended at or after from; looked() tells
    // the newest end seen.
    void WriteEndedSince(const std::string& userDir, const SendReportSettings& settings,
                         qint64 from);

signals:
    // Reports written since the last word, the newest last; told at most
    // about once a second and at the end of each request, so that
    // thousands of reports are a few signals to the window's thread.
    void saved(int count, const QString& lastPath);
    // The first failure of a request, told at its end.
    void failed(const QString& folder, const QString& error);
    void looked(const QString& userDir, qint64 newest);
    void done();

private:
    CObjFaxInfoDB* StoreOf(const std::string& userDir);
    void Write(CObjFaxInfoDB& store, const FAX_INFO_SEND& fax, const SendReportSettings& settings);
    // Tells what was written (and failed) when due, or at once with end.
    void Tell(bool end);

    std::unique_ptr<CObjFaxInfoDB> m_store;
    int m_nUntold = 0;
    QString m_strLastSaved;
    QString m_strFailedFolder;
    QString m_strFailure;
    bool m_bFailed = false;
    QElapsedTimer m_sinceTold;
};

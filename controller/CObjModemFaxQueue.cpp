/*
 * Received modem faxes wait as files in one folder, each named so that it carries its receive
 * time, a serial and the caller's bytes in hex. Keep moves a fresh fax in under such a name.
 * HandOver later reads each name back into a record, moves the file to the open store's inbox path
 * and pushes a message for it. The folder on disk is the only state the two share, so faxes wait
 * there between calls.
 */
#include "CObjModemFaxQueue.h"

#include "CExFun.h"
#include "CMsgModemFax.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CObjMsgPool.h"
#include "FaxInfoTypes.h"
#include "FileCopy.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "WriteLog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char* const kSuffix = ".tif";
// Before the suffix: the call broke off, the file holds the pages up to then.
const char* const kIncompleteMark = ".part";

QString Native(const std::string& gbkPath)
{
    return GbkCodec::PathFromGbk(gbkPath);
}

// Moves a file, copying it where a rename cannot (another file system). A
// received fax is its owner's alone, whatever rights the modem's file had.
bool MoveFile(const std::string& from, const std::string& to)
{
    // Clears the target first, since a rename onto an existing file fails.
    QFile::remove(Native(to));
    if (QFile::rename(Native(from), Native(to)))
    {
        QFile::setPermissions(Native(to), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    }
    // Fallback copy when rename fails; the source is removed only after the copy succeeds, so a
    // failed copy leaves the fax where it was.
    if (FileCopy::Replace(Native(from), Native(to), FileCopy::Permissions::Private) !=
        FileCopy::Result::Ok)
        return false;
    QFile::remove(Native(from));
    return true;
}
} // namespace

CObjModemFaxQueue::CObjModemFaxQueue(std::string folder, CObjMain& hub)
    : m_strFolder(std::move(folder)), m_hub(hub)
{
}

std::string CObjModemFaxQueue::FileName(uint32_t timeUp, int serial, const std::string& caller,
                                        bool incomplete)
{
    char head[32];
    // Zero padding fixes the layout: timeUp 1234, serial 3 and caller "12" give
    // "0000001234-0003-3132.tif", with '-' always at index 10 and 15, which ParseFileName relies
    // on.
    std::snprintf(head, sizeof head, "%010u-%04d-", timeUp, serial);
    return head + QByteArray(caller.data(), int(caller.size())).toHex().toStdString() +
           (incomplete ? kIncompleteMark : "") + kSuffix;
}

std::string CObjModemFaxQueue::IncompleteRemark()
{
    return GbkCodec::FromUnicode(QString::fromUtf8("接收中断,传真不完整"));
}

bool CObjModemFaxQueue::ParseFileName(const std::string& name, FAX_INFO_RECV* record)
{
    // For names shorter than four characters this is npos, but the size test on the next line
    // comes first in the ||, so compare never sees it.
    const size_t suffixAt = name.size() >= 4 ? name.size() - 4 : std::string::npos;
    if (name.size() < 16 + 4 || name.compare(suffixAt, 4, kSuffix) != 0 || name[10] != '-' ||
        name[15] != '-')
        return false;
    // Indexes 0 to 9 hold the time and 11 to 14 the serial; both must be decimal digits.
    for (size_t i = 0; i < 15; ++i)
        if (i != 10 && (name[i] < '0' || name[i] > '9'))
            return false;
    std::string hex = name.substr(16, suffixAt - 16);
    const size_t markLength = std::strlen(kIncompleteMark);
    // The ".part" mark sits between the hex and the suffix and is stripped before decoding.
    const bool incomplete = hex.size() >= markLength &&
                            hex.compare(hex.size() - markLength, markLength, kIncompleteMark) == 0;
    if (incomplete)
        hex.resize(hex.size() - markLength);
    const QByteArray caller = QByteArray::fromHex(QByteArray::fromStdString(hex));
    // fromHex skips characters it cannot read, so the name is accepted only if re-encoding gives
    // the same text; uppercase or odd-length hex is rejected.
    if (caller.toHex().toStdString() != hex)
        return false;
    // The serial is not kept in the record; it only keeps names apart.
    record->time_up = uint32_t(std::strtoul(name.substr(0, 10).c_str(), nullptr, 10));
    record->caller = caller.toStdString();
    record->fax_remarks = incomplete ? IncompleteRemark() : std::string();
    return true;
}

bool CObjModemFaxQueue::Keep(const std::string& faxFile, uint32_t timeUp, const std::string& caller,
                             bool incomplete)
{
    if (!MakeDirPath(m_strFolder))
    {
        WriteLog(2, "Modem fax left in %s: no folder %s", faxFile.c_str(), m_strFolder.c_str());
        return false;
    }
    int serial = 0;
    std::string target;
    // Serials count up from 0, so two faxes from one caller in the same second get different
    // names.
    do
        target = m_strFolder + FileName(timeUp, serial++, caller, incomplete);
    while (QFile::exists(Native(target)) && serial < 10000);
    if (!MoveFile(faxFile, target))
    {
        WriteLog(2, "Modem fax left in %s: it could not be moved to %s", faxFile.c_str(),
                 target.c_str());
        return false;
    }
    return true;
}

bool CObjModemFaxQueue::HasWaiting() const
{
    const QDir dir(Native(m_strFolder));
    return !dir.entryList({QStringLiteral("*.tif")}, QDir::Files).isEmpty();
}

int CObjModemFaxQueue::HandOver()
{
    const QDir dir(Native(m_strFolder));
    // Name order is receive order, because each name starts with the zero-padded time and then the
    // serial.
    const QStringList names = dir.entryList({QStringLiteral("*.tif")}, QDir::Files, QDir::Name);
    int handed = 0;
    for (const QString& name : names)
    {
        // Stops at the first fax that cannot go, leaving it and the later ones for the next call.
        if (!m_hub.IsFaxStoreOpen() || !HandOverOne(GbkCodec::PathToGbk(name)))
            break;
        ++handed;
    }
    return handed;
}

bool CObjModemFaxQueue::HandOverOne(const std::string& name)
{
    FAX_INFO_RECV record;
    const std::string waiting = m_strFolder + name;
    if (!ParseFileName(name, &record))
    {
        // Not ours to file, and never ours to delete: leave it aside.
        WriteLog(1, "Modem fax queue: %s is not a waiting fax, set aside", waiting.c_str());
        // The new name no longer matches "*.tif", so the file is not tried again; returning true
        // lets the rest go on.
        QFile::rename(Native(waiting), Native(waiting + ".unknown"));
        return true;
    }
    // A number of 0 means the hub could not give one.
    record.fax_seq_id = m_hub.NewRecvSeq();
    CObjFaxInfoDB* store = m_hub.GetFaxInfoDB();
    if (record.fax_seq_id == 0 || store == nullptr)
        return false; // the hub has logged why; the fax waits for the next try
    const std::string inboxFile = store->GetFaxFilePath(record.fax_seq_id, POOL_RECV);
    if (!MakeDirPath(inboxFile) || !MoveFile(waiting, inboxFile))
    {
        WriteLog(2, "Modem fax %s still waits: it could not be moved to %s", waiting.c_str(),
                 inboxFile.c_str());
        return false;
    }
    // Pages and size are read from the file at its inbox path, after the move.
    record.fax_pages = uint16_t(CExFun::CountTiffPages(inboxFile));
    record.fax_size = uint32_t(GetFileLength(inboxFile));
    record.Flags = 0;
    m_hub.GetMsgPool()->Push(new CMsgModemFax(record));
    return true;
}

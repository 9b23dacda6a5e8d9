/*
 * Reads an Excel BIFF workbook without any library. CompoundFile follows the compound file's FAT,
 * DIFAT, directory and mini stream to pull out the Workbook or Book stream, and BiffWorkbook walks
 * the records of that stream. Read must come first: it fills the stream, the sheet list, the
 * active sheet, the code page and the format tables from the globals. ReadCells then walks one
 * sheet from its BOF offset into SavedCells keyed by row and column, and NumberFormat maps a
 * cell's xf to a format string. Reading stops quietly at the first record that would run past the
 * stream's end.
 */
#include "BiffWorkbook.h"

#include "TextEncodingPolicy.h"

#include <QFile>

#include <cstring>

namespace
{
const QByteArray kOleSignature = QByteArray::fromHex("d0cf11e0a1b11ae1");
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr int kHeaderDifatEntries = 109;
constexpr int kDirEntrySize = 128;
constexpr int kDirStream = 2;
constexpr int kDirRoot = 5;
// No contact workbook comes near this; a larger one is not read.
constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;

constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kWindow1 = 0x003D;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kBiff8Version = 0x0600;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kFormat = 0x041E;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kRk = 0x027E;
constexpr uint16_t kMulRk = 0x00BD;
constexpr uint16_t kFormula = 0x0006;
constexpr uint16_t kString = 0x0207;
// What may stand between a formula and the STRING of its text result: the
// formula shared by a range of cells, an array formula, a data table.
constexpr uint16_t kShrFmla = 0x04BC;
constexpr uint16_t kArray = 0x0221;
constexpr uint16_t kTable = 0x0236;
// The built-in format of "0" (whole numbers); the others built in are
// General, decimals, thousands, dates and text, which make no fax number.
constexpr uint16_t kBuiltInWholeNumber = 1;

// Reads past either end give 0 rather than failing, so a short record yields zero fields instead
// of stopping the parse.
uint8_t U8(const QByteArray& bytes, qint64 at)
{
    return at < 0 || at >= bytes.size() ? 0 : uint8_t(bytes[int(at)]);
}

uint16_t U16(const QByteArray& bytes, qint64 at)
{
    if (at < 0 || at + 2 > bytes.size())
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + at);
    return uint16_t(p[0] | (p[1] << 8));
}

double F64(const QByteArray& bytes, qint64 at);

// Past the end it gives kFreeSector, which is at or above kEndOfChain. A chain link read outside a
// table therefore ends the chain, and unused DIFAT slots are skipped.
uint32_t U32(const QByteArray& bytes, qint64 at)
{
    if (at < 0 || at + 4 > bytes.size())
        return kFreeSector;
    return uint32_t(U16(bytes, at)) | (uint32_t(U16(bytes, at + 2)) << 16);
}

// The compound file's sector tables and the streams read through them.
class CompoundFile
{
public:
    explicit CompoundFile(const QByteArray& file) : m_file(file) {}

    bool ReadTables()
    {
        // 512 bytes is the smallest header. The header word read as the shift must be 9 or 12,
        // that is, 512- or 4096-byte sectors.
        if (!m_file.startsWith(kOleSignature) || m_file.size() < 512)
            return false;
        const int shift = U16(m_file, 0x1E);
        if (shift != 9 && shift != 12)
            return false;
        m_sectorSize = 1 << shift;
        m_miniCutoff = U32(m_file, 0x38);
        // The order matters: the directory is a chain through the FAT, and the mini stream's place
        // is read from the directory's root entry.
        return ReadFat() && ReadDirectory() && ReadMiniStream();
    }

    // The stream of that name (as Excel writes it, in any case); empty when
    // there is none.
    bool Stream(const QString& name, QByteArray* out) const
    {
        for (int at = 0; at + kDirEntrySize <= m_directory.size(); at += kDirEntrySize)
        {
            if (U8(m_directory, at + 0x42) != kDirStream ||
                EntryName(at).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const uint32_t start = U32(m_directory, at + 0x74);
            const uint32_t size = U32(m_directory, at + 0x78);
            // Streams shorter than the cutoff live in the mini stream, in 64-byte units counted
            // from its start. With a cutoff of 4096, a 3000-byte stream is read there and a
            // 5000-byte one from file sectors.
            if (size < m_miniCutoff)
                return Chain(m_miniStream, m_miniFat, 64, 0, start, size, out);
            return FileChain(start, size, out);
        }
        return false;
    }

private:
    // The header fills the first sector-sized block, so sector n starts one sector further on.
    // With 512-byte sectors, sector 0 is at 512 and sector 3 at 2048.
    qint64 SectorOffset(uint32_t sector) const { return (qint64(sector) + 1) * m_sectorSize; }

    bool ReadFat()
    {
        std::vector<uint32_t> fatSectors;
        for (int i = 0; i < kHeaderDifatEntries; ++i)
            fatSectors.push_back(U32(m_file, 0x4C + 4 * i));
        // Further FAT sector numbers in the DIFAT chain, the last slot of
        // each DIFAT sector pointing to the next.
        uint32_t difat = U32(m_file, 0x44);
        // The last four bytes of a DIFAT sector link to the next one, so a 512-byte sector carries
        // 127 FAT sector numbers.
        const int perSector = m_sectorSize / 4 - 1;
        // The guard bounds a DIFAT chain that loops back on itself.
        for (int guard = 0; difat < kEndOfChain && guard < 1 << 16; ++guard)
        {
            const qint64 at = SectorOffset(difat);
            if (at + m_sectorSize > m_file.size())
                return false;
            for (int i = 0; i < perSector; ++i)
                fatSectors.push_back(U32(m_file, at + 4 * i));
            difat = U32(m_file, at + 4 * perSector);
        }
        QByteArray fat;
        for (const uint32_t sector : fatSectors)
        {
            if (sector >= kEndOfChain)
                continue;
            const qint64 at = SectorOffset(sector);
            if (at + m_sectorSize > m_file.size())
                return false;
            fat += m_file.mid(int(at), m_sectorSize);
        }
        m_fat = fat;
        return !m_fat.isEmpty();
    }

    bool ReadDirectory()
    {
        // Size 0 reads the directory's whole chain; the first entry must be the root.
        return FileChain(U32(m_file, 0x30), 0, &m_directory) &&
               m_directory.size() >= kDirEntrySize && U8(m_directory, 0x42) == kDirRoot;
    }

    bool ReadMiniStream()
    {
        // Without small streams there is neither mini stream nor mini FAT.
        const uint32_t miniFatStart = U32(m_file, 0x3C);
        if (miniFatStart >= kEndOfChain)
            return true;
        return FileChain(miniFatStart, 0, &m_miniFat) &&
               FileChain(U32(m_directory, 0x74), U32(m_directory, 0x78), &m_miniStream);
    }

    QString EntryName(int at) const
    {
        // The stored length counts bytes, including the terminating null, and is capped at 64.
        // "Workbook" stores 18, which gives 8 UTF-16 units.
        const int bytes = std::min<int>(U16(m_directory, at + 0x40), 64);
        const int units = bytes >= 2 ? bytes / 2 - 1 : 0;
        QString name;
        for (int i = 0; i < units; ++i)
            name += QChar(U16(m_directory, at + 2 * i));
        return name;
    }

    bool FileChain(uint32_t start, uint32_t size, QByteArray* out) const
    {
        return Chain(m_file, m_fat, m_sectorSize, m_sectorSize, start, size, out);
    }

    // Follows a chain of sectors of `unit` bytes through `table`, where
    // sector n begins at base + n * unit of `data`. size 0: the whole chain.
    static bool Chain(const QByteArray& data, const QByteArray& table, int unit, qint64 base,
                      uint32_t start, uint32_t size, QByteArray* out)
    {
        out->clear();
        // Each table entry is four bytes. A chain with more steps than the table has entries must
        // loop, so steps > entries stops it; a sector number outside the table or the data also
        // stops it.
        const qint64 entries = table.size() / 4;
        uint32_t sector = start;
        for (qint64 steps = 0; sector < kEndOfChain; ++steps)
        {
            const qint64 at = base + qint64(sector) * unit;
            if (steps > entries || sector >= entries || at + unit > data.size())
                return false;
            out->append(data.constData() + at, unit);
            // With a size, the chain is cut once enough is read. Size 1000 in 512-byte units reads
            // two units, 1024 bytes, then truncates to 1000. A chain that ends short fails.
            if (size != 0 && out->size() >= qint64(size))
                break;
            sector = U32(table, qint64(sector) * 4);
        }
        if (size != 0)
        {
            if (out->size() < qint64(size))
                return false;
            out->truncate(int(size));
        }
        return true;
    }

    // A reference: the CompoundFile must not outlive the bytes it was made from. In Read both are
    // locals of the same call.
    const QByteArray& m_file;
    int m_sectorSize = 512;
    uint32_t m_miniCutoff = 4096;
    QByteArray m_fat;
    QByteArray m_directory;
    QByteArray m_miniFat;
    QByteArray m_miniStream;
};
double F64(const QByteArray& bytes, qint64 at)
{
    // Eight little-endian bytes are copied bit for bit into a double; memcpy avoids type punning
    // through a pointer.
    const uint64_t bits = uint64_t(U32(bytes, at)) | (uint64_t(U32(bytes, at + 4)) << 32);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An RK value: a whole number or the top 30 bits of a double, either
// perhaps divided by 100.
double RkValue(uint32_t rk)
{
    double value = 0;
    if (rk & 0x02)
    {
        // Bit 1 marks a whole number in the upper 30 bits, shifted arithmetically to keep the
        // sign. rk 0x1592 gives 1380, and 0x1593, which also has bit 0 set, gives 13.8.
        value = double(int32_t(rk) >> 2);
    }
    else
    {
        // Otherwise the 30 bits, with the two flag bits cleared, become the high half of a double
        // whose low 32 bits are zero.
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

void PutNumber(BiffWorkbook::SavedCells* cells, int row, int column, uint16_t xf, double value)
{
    // A later record for the same cell overwrites its kind, number and xf.
    BiffWorkbook::SavedCell& cell = (*cells)[{row, column}];
    cell.kind = BiffWorkbook::SavedCell::Number;
    cell.number = value;
    cell.xf = xf;
}
} // namespace

bool BiffWorkbook::NextRecord(const QByteArray& stream, uint32_t* pos, Record* record)
{
    // Each record is a two-byte type and a two-byte length followed by that many bytes. When
    // either would run past the stream, false is returned with pos unchanged.
    if (qint64(*pos) + 4 > stream.size())
        return false;
    const uint16_t length = U16(stream, *pos + 2);
    if (qint64(*pos) + 4 + length > stream.size())
        return false;
    record->type = U16(stream, *pos);
    record->data = stream.mid(int(*pos + 4), length);
    *pos += 4 + length;
    return true;
}

bool BiffWorkbook::Read(const QString& path)
{
    // Everything from an earlier Read is cleared before the new file is opened, so a failed Read
    // leaves no sheets behind.
    m_stream.clear();
    m_sheets.clear();
    m_nActive = 0;
    m_bEncrypted = false;
    m_xfFormats.clear();
    m_formats.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return false;
    const QByteArray bytes = file.readAll();
    CompoundFile compound(bytes);
    if (!compound.ReadTables() || (!compound.Stream(QStringLiteral("Workbook"), &m_stream) &&
                                   !compound.Stream(QStringLiteral("Book"), &m_stream)))
        return false;
    ReadGlobals();
    // An active index the workbook does not have falls back to the first sheet: WINDOW1 naming
    // sheet 5 of 3 gives 0.
    if (m_nActive < 0 || m_nActive >= int(m_sheets.size()))
        m_nActive = 0;
    return !m_sheets.empty();
}

void BiffWorkbook::ReadGlobals()
{
    uint32_t pos = 0;
    Record record;
    // Only the low byte of the type is compared, so a BOF whose high byte differs from kBof's is
    // accepted too.
    if (!NextRecord(m_stream, &pos, &record) || (record.type & 0xFF) != (kBof & 0xFF))
        return;
    m_bBiff8 = U16(record.data, 0) == kBiff8Version;
    while (NextRecord(m_stream, &pos, &record) && record.type != kEof)
    {
        switch (record.type)
        {
        case kFilePass:
            // Nothing after FILEPASS is parsed. Sheets seen so far stay listed, and m_bEncrypted
            // tells the caller.
            m_bEncrypted = true;
            return;
        case kCodePage:
            m_nCodePage = U16(record.data, 0);
            break;
        case kWindow1:
            // The word at offset 10 of WINDOW1 is read as the selected sheet's index.
            m_nActive = U16(record.data, 10);
            break;
        case kBoundSheet:
            AddSheet(record.data);
            break;
        case kXf:
            // An XF's position in this list is its index, the number that cells carry in xf;
            // NumberFormat looks it up here.
            m_xfFormats.push_back(U16(record.data, 2));
            break;
        case kFormat:
            AddFormat(record.data);
            break;
        default:
            break;
        }
    }
}

void BiffWorkbook::AddSheet(const QByteArray& data)
{
    Sheet sheet;
    sheet.bofOffset = U32(data, 0);
    // Either of the two low bits of this byte marks the sheet hidden.
    sheet.hidden = (U8(data, 4) & 0x03) != 0;
    sheet.type = U8(data, 5);
    const int count = U8(data, 6);
    if (m_bBiff8)
    {
        // The flag's low bit says whether the name's characters are two bytes or one.
        const bool wide = (U8(data, 7) & 0x01) != 0;
        for (int i = 0; i < count; ++i)
            sheet.name += wide ? QChar(U16(data, 8 + 2 * i)) : QChar(U8(data, 8 + i));
    }
    else
    {
        // Before BIFF8 names are in the workbook's code page.
        sheet.name = FromCodePage(data.mid(7, count));
    }
    m_sheets.push_back(sheet);
}

// A string of a record at at: BIFF8's count, flags and characters (one or
// two bytes each, rich-text runs and extensions skipped over); before BIFF8
// a count and bytes in the workbook's code page.
QString BiffWorkbook::FromCodePage(const QByteArray& bytes) const
{
    // 936 is GBK; the others are taken for Western Windows.
    return TextEncodingPolicy::DecodeAs(bytes, m_nCodePage == 936 ? "GBK" : "Windows-1252");
}

QString BiffWorkbook::ReadString(const QByteArray& data, int at, bool countIsByte) const
{
    const int count = countIsByte ? U8(data, at) : U16(data, at);
    at += countIsByte ? 1 : 2;
    if (!m_bBiff8)
        return FromCodePage(data.mid(at, count));
    const uint8_t flags = U8(data, at++);
    // Rich-text runs and extension data follow the characters, so skipping their count fields is
    // enough to reach the first character.
    if (flags & 0x08)
        at += 2; // count of rich-text runs
    if (flags & 0x04)
        at += 4; // size of the extension
    QString text;
    const bool wide = (flags & 0x01) != 0;
    // BIFF8 counts characters, not bytes. The loop stops at the record's end, so a string cut
    // short comes back as far as it goes.
    for (int i = 0; i < count && at + (wide ? 2 : 1) <= data.size(); ++i, at += wide ? 2 : 1)
        text += wide ? QChar(U16(data, at)) : QChar(U8(data, at));
    return text;
}

void BiffWorkbook::AddFormat(const QByteArray& data)
{
    // Before BIFF8 the format string has a one-byte count.
    m_formats[U16(data, 0)] = ReadString(data, 2, !m_bBiff8);
}

QString BiffWorkbook::NumberFormat(uint16_t xf) const
{
    if (xf >= m_xfFormats.size())
        return QString();
    // An xf whose XF record points at format 164 gives the string of the FORMAT record numbered
    // 164. Built-in format 1 gives "0". Any other built-in format, or an xf beyond the XF list,
    // gives empty.
    const uint16_t format = m_xfFormats[xf];
    if (format == kBuiltInWholeNumber)
        return QStringLiteral("0");
    const auto found = m_formats.find(format);
    return found == m_formats.end() ? QString() : found->second;
}

BiffWorkbook::SavedCells BiffWorkbook::ReadCells(int sheet) const
{
    SavedCells cells;
    if (sheet < 0 || sheet >= int(m_sheets.size()))
        return cells;
    // BOUNDSHEET's offset is a position in the stream, where the sheet's own BOF begins.
    uint32_t pos = m_sheets[size_t(sheet)].bofOffset;
    Record record;
    if (!NextRecord(m_stream, &pos, &record) || (record.type & 0xFF) != (kBof & 0xFF))
        return cells;
    // The STRING record after a formula holds its text result.
    SavedCell* waitingForString = nullptr;
    // waitingForString is set only by a FORMULA with a string result and is cleared at the end of
    // every other record. A STRING therefore counts only right after its formula or after the
    // records that may stand between them.
    while (NextRecord(m_stream, &pos, &record) && record.type != kEof)
    {
        const QByteArray& d = record.data;
        const int row = U16(d, 0);
        const int column = U16(d, 2);
        switch (record.type)
        {
        case kNumber:
            PutNumber(&cells, row, column, U16(d, 4), F64(d, 6));
            break;
        case kRk:
            PutNumber(&cells, row, column, U16(d, 4), RkValue(U32(d, 6)));
            break;
        case kMulRk:
            // After the row and first column come six-byte pairs of xf and RK, and the last two
            // bytes hold the last column. 24 bytes give three cells, at column, column + 1 and
            // column + 2.
            for (int at = 4; at + 6 <= d.size() - 2; at += 6)
                PutNumber(&cells, row, column + (at - 4) / 6, U16(d, at), RkValue(U32(d, at + 2)));
            break;
        case kFormula:
        {
            SavedCell& cell = cells[{row, column}];
            // The cell is reset first, so no number or text from an earlier record survives.
            cell = SavedCell();
            cell.formula = true;
            cell.xf = U16(d, 4);
            // The result's eight bytes start at offset 6; unless their last two bytes are 0xFFFF
            // they are a number. Otherwise byte 6 selects the kind: 0 means a string in the next
            // STRING record, 1 a boolean in byte 8. Other kinds leave the cell as SavedCell() made
            // it, a formula with no value.
            if (U16(d, 12) != 0xFFFF)
            {
                cell.kind = SavedCell::Number;
                cell.number = F64(d, 6);
            }
            else if (U8(d, 6) == 0x00)
            {
                waitingForString = &cell;
                // continue skips the reset below, keeping the pointer for the STRING record.
                continue;
            }
            else if (U8(d, 6) == 0x01)
            {
                cell.kind = SavedCell::Text;
                cell.text = U8(d, 8) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            }
            break;
        }
        case kString:
            if (waitingForString != nullptr)
            {
                waitingForString->kind = SavedCell::Text;
                waitingForString->text = ReadString(d, 0, !m_bBiff8);
            }
            break;
        case kShrFmla:
        case kArray:
        case kTable:
            // These records may stand between a formula and its STRING, so they keep
            // waitingForString as it is.
            continue;
        default:
            break;
        }
        waitingForString = nullptr;
    }
    return cells;
}

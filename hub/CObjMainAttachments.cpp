// The hub's part in turning a created fax's attachments into its fax image:
// the conversion itself is the controller's wrapper, reached through the
// converter seam.

#include "CExFun.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "IDocConverter.h"
#include "LocalText.h"
#include "WriteLog.h"

#include <QTemporaryDir>

namespace
{
const char kNoAttachments[] = "此传真没有添加附件";
// A conversion that reported success but left no usable image.
const char kEmptyImage[] = "转换后的传真图片没有页,请检查附件的内容";
const char kNoConverter[] = "没有可用的文档转换程序";

std::string CreatedImagePath(uint32_t faxId)
{
    CObjFaxInfoDB* db = GetFaxInfoDB();
    return db ? db->GetFaxFilePath(faxId, POOL_CREATE) : std::string();
}

// 0 and the error text on failure; pages gets the image's pages.
int RunConverter(const std::vector<std::string>& attachments, const std::string& image,
                 std::string& error, int* pages = nullptr)
{
    // The converter's work files go to a folder of their own, removed with
    // it, never to the program folder.
    QTemporaryDir work;
    std::unique_ptr<IDocConverter> converter =
        work.isValid() ? MakeDocConverter(GbkCodec::PathToGbk(work.path()) + '/') : nullptr;
    return CObjMain::ConvertWith(converter.get(), attachments, image, &error, pages) ? 0 : -1;
}
} // namespace

bool CObjMain::ConvertWith(IDocConverter* converter, const std::vector<std::string>& attachments,
                           const std::string& image, std::string* error, int* pages)
{
    if (converter == nullptr)
    {
        *error = LocalText(kNoConverter);
        return false;
    }
    if (converter->Convert(attachments, image) != 0)
    {
        *error = converter->TakeErrorText();
        return false;
    }
    const int counted = GetFileLength(image) > 0 ? CExFun::CountTiffPages(image) : 0;
    if (pages != nullptr)
        *pages = counted;
    if (counted > 0)
        return true;
    *error = LocalText(kEmptyImage);
    return false;
}

// The image converted for a stored fax: its pages, size and the stamp of
// the attachments it was made from go to its record.
bool CObjMain::KeepConvertedImage(int faxId, int pages)
{
    CObjFaxInfoDB* db = GetFaxInfoDB();
    FAX_INFO_CREATE record;
    if (db == nullptr || pages <= 0 || !db->SelectCreatePool(uint32_t(faxId), &record))
        return false;
    record.fax_pages = uint16_t(pages);
    record.fax_size = uint32_t(GetFileLength(CreatedImagePath(uint32_t(faxId))));
    record.AccessoryMd5 = GetAttachmentsStamp(record.attachments);
    return db->UpdateCreatePool(record.fax_seq_id, record);
}

int CObjMain::ConvertFaxAttachments(int faxId, bool convert)
{
    const std::string image = CreatedImagePath(uint32_t(faxId));
    if (!convert)
        return !image.empty() && FileExists(image) ? 1 : 0;
    CObjFaxInfoDB* db = GetFaxInfoDB();
    FAX_INFO_CREATE record;
    if (db == nullptr || !db->SelectCreatePool(uint32_t(faxId), &record))
        return 0;
    if (record.attachments.empty())
    {
        m_strLastError = LocalText(kNoAttachments);
        return 0;
    }
    int pages = 0;
    const bool converted = RunConverter(record.attachments, image, m_strLastError, &pages) == 0;
    const int ok = converted && KeepConvertedImage(faxId, pages) ? 1 : 0;
    WriteLog(0, "%s", LocalText("调用虚拟打印机转换文件.\n"));
    return ok;
}

std::string CObjMain::TakeLastError()
{
    std::string error;
    error.swap(m_strLastError);
    return error;
}

std::string CObjMain::GetAttachmentsStamp(const std::vector<std::string>& attachments)
{
    std::string text;
    for (const std::string& path : attachments)
        text += path + GetFileTimeText(path);
    return CExFun::GetMD5Upper(text);
}

bool CObjMain::SaveAttachmentsStamp(int faxId)
{
    CObjFaxInfoDB* db = GetFaxInfoDB();
    FAX_INFO_CREATE record;
    if (db == nullptr || !db->SelectCreatePool(uint32_t(faxId), &record))
        return false;
    record.AccessoryMd5 = GetAttachmentsStamp(record.attachments);
    return db->UpdateCreatePool(record.fax_seq_id, record);
}

bool CObjMain::IsAttachmentsChanged(int faxId)
{
    CObjFaxInfoDB* db = GetFaxInfoDB();
    FAX_INFO_CREATE record;
    if (db == nullptr || !db->SelectCreatePool(uint32_t(faxId), &record))
        return true;
    return record.AccessoryMd5 != GetAttachmentsStamp(record.attachments);
}

bool CObjMain::MakeSureFaxImage(int faxId)
{
    if (faxId == 0)
        return false;
    if (ConvertFaxAttachments(faxId, false) != 0 && !IsAttachmentsChanged(faxId))
        return true;
    return ConvertFaxAttachments(faxId, true) != 0;
}

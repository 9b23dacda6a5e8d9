/*
 * Drives PageTextReading for the main window. Reading is on or off as CONFIG_READ_PAGE_TEXT says.
 * Repeated requests to queue unread faxes merge into one zero-timer pass. Progress becomes
 * status-bar text. A fax's text is gathered page by page from the store's search index.
 */
#include "PageTextControl.h"

#include "CObjConfig.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "FaxSearchIndex.h"
#include "MainWindowView.h"
#include "PageTextReading.h"

#include <QTimer>

PageTextControl::PageTextControl(CObjMain& hub, MainWindowView& window,
                                 std::function<uint()> currentFax, QObject* parent)
    : QObject(parent), m_hub(hub),
      m_pReading(new PageTextReading([stores = &hub] { return stores->GetFaxInfoDB(); },
                                     PageTextReading::DefaultReaderProgram(), {}, this)),
      m_window(window), m_currentFax(std::move(currentFax))
{
    connect(m_pReading, &PageTextReading::progress, this, &PageTextControl::ShowProgress);
    // A missing setting counts as on.
    m_pReading->SetEnabled(CObjConfig::GetBool(CONFIG_READ_PAGE_TEXT, true));
}

PageTextControl::~PageTextControl() = default;

void PageTextControl::ApplySetting()
{
    m_pReading->SetEnabled(CObjConfig::GetBool(CONFIG_READ_PAGE_TEXT, true));
    ReadNew();
}

void PageTextControl::StartForUser()
{
    // What was queued belongs to the store of the user before.
    m_pReading->SetEnabled(false);
    ApplySetting();
}

// Asked at every change of the boxes (a sync changes them many times in a
// row): the folders are looked at once, when the window's thread is free.
void PageTextControl::ReadNew()
{
    if (m_readNewPending)
        return;
    m_readNewPending = true;
    QTimer::singleShot(0, this,
                       [this]
                       {
                           // The flag is cleared before the work, so a ReadNew made during
                           // AddUnread schedules a further pass.
                           m_readNewPending = false;
                           CObjFaxInfoDB* store = m_hub.GetFaxInfoDB();
                           // Before a login, or with a closed store, nothing is queued.
                           if (store != nullptr && store->IsOpen())
                               m_pReading->AddUnread();
                       });
}

void PageTextControl::ShowProgress(int done, int total)
{
    // A total of 0 gives empty text, which hides the progress. For example, done 12 of total 340
    // shows 识别文字 12/340.
    m_window.ShowPageTextProgress(total > 0 ? QStringLiteral("识别文字 %1/%2").arg(done).arg(total)
                                            : QString());
}

QString PageTextControl::TextOf(uint listId) const
{
    CObjFaxInfoDB* store = m_hub.GetFaxInfoDB();
    if (store == nullptr || listId == 0)
        return QString();
    // The list id carries its pool; it is split into the pool and the id within it before the
    // index lookup.
    const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
    const uint32_t localId = CObjFaxInfoDB::FromPoolSeq(listId, pool);
    QStringList pages;
    for (const std::string& page : store->SearchIndex().PageTexts(pool, localId))
        pages << QString::fromStdString(page).trimmed();
    return pages.join(QStringLiteral("\n\n"));
}

void PageTextControl::ShowTextOfCurrent()
{
    const QString text = TextOf(m_currentFax());
    // With no fax shown (id 0), TextOf returns empty, so the notice is emitted instead.
    emit textToShow(!text.isEmpty() ? text : QStringLiteral("这份传真的页面还没有识别出文字。"));
}

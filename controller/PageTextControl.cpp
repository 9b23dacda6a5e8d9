#include "PageTextControl.h"

#include "CObjConfig.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CdlgTessary.h"
#include "PageTextReading.h"

#include <QLabel>
#include <QStatusBar>

PageTextControl::PageTextControl(CdlgTessary& window, QObject* parent)
    : QObject(parent), m_pReading(new PageTextReading([] { return GetFaxInfoDB(); }, this))
{
    m_pStatus = new QLabel(&window);
    m_pStatus->setObjectName(QStringLiteral("label_PageText"));
    m_pStatus->hide();
    window.statusBar()->addPermanentWidget(m_pStatus, 0);
    connect(m_pReading, &PageTextReading::progress, this, &PageTextControl::ShowProgress);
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

void PageTextControl::ReadNew()
{
    CObjFaxInfoDB* store = GetFaxInfoDB();
    if (store != nullptr && store->IsOpen())
        m_pReading->AddUnread();
}

void PageTextControl::ShowProgress(int done, int total)
{
    m_pStatus->setText(QStringLiteral("识别文字 %1/%2").arg(done).arg(total));
    m_pStatus->setVisible(total > 0);
}

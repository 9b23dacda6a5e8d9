// Shows the send report window of a sent fax whose pages 1 and 3 have been
// read and page 2 not, scrolled to the pages of read text, for looking at
// it under the screenshot tool:
//   shot out.png -- SendReportShot

#include "CdlgSendReport.h"
#include "FaxInfoTypes.h"
#include "GbkCodec.h"
#include "SendReport.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    FAX_INFO_SEND fax;
    fax.fax_seq_id = 7;
    fax.fax_subject = GbkCodec::FromUnicode(QStringLiteral("第三季度报价"));
    fax.fax_pages = 3;
    fax.time_up = uint32_t(QDateTime(QDate(2026, 3, 9), QTime(14, 30)).toSecsSinceEpoch());
    fax.time_end = fax.time_up + 120;
    FAX_INFO_NUMBER number;
    number.num = "075588123456";
    number.state_code = 2;
    fax.numbers = {number};
    const std::vector<FaxSearchIndex::PageText> texts = {
        {1, true,
         "深圳市某某贸易有限公司\n报价单 No. 2026-031\n"
         "品名: <b>A4 复印纸</b> & \"70g\" 单价 23.50 元\n"
         "This quotation is valid for 30 days from the date above, delivery within "
         "seven working days after the order is confirmed in writing."},
        {2, false, ""},
        {3, true, "合计: 12,350.00 元\n请于三日内回复。"}};
    CdlgSendReport window(nullptr, SendReport(fax, QString(), texts), SendReport::FileName(fax));
    window.show();
    QTimer::singleShot(300, &window,
                       [&window]
                       {
                           auto* scroll = window.findChild<QScrollArea*>();
                           auto* page =
                               window.findChild<QLabel*>(QStringLiteral("lbl_ReportPage2"));
                           scroll->verticalScrollBar()->setValue(page->y());
                       });
    return app.exec();
}

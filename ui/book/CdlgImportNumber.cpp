#include "CdlgImportNumber.h"

#include "AppDir.h"
#include "CObjContactImport.h"
#include "CdlgTag.h"
#include "CentreOnDesktop.h"
#include "FaxNumberImport.h"
#include "GbkCodec.h"

#include <QDesktopServices>
#include <QFile>
#include <QPushButton>
#include <QUrl>

namespace
{
const char* const kExampleResource = ":/other/Resources/example.xls";
// Rows named one by one in a report; the rest are only counted.
constexpr int kRowsNamed = 10;
// Room beside a button's text for its frame.
constexpr int kButtonPadding = 16;

void ShowTip(QWidget* anchor, const QString& text)
{
    CdlgTag::ShowInfoTag(anchor, text, 0);
}

// The button keeps its place and right edge, widened to the left when its
// text needs more room than the place gives.
void PlaceButton(QPushButton* button, QRect place)
{
    const int needed = button->fontMetrics().horizontalAdvance(button->text()) + kButtonPadding;
    if (needed > place.width())
        place.setLeft(place.right() + 1 - needed);
    button->setGeometry(place);
}

QString RefusedRowText(const RefusedFaxNumber& refused)
{
    if (refused.written.isEmpty())
        return QStringLiteral("第%1行：%2").arg(refused.row).arg(refused.reason);
    return QStringLiteral("第%1行“%2”：%3").arg(refused.row).arg(refused.written, refused.reason);
}
} // namespace

void Ui_CdlgImportNumber::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("CdlgImportNumber"));
    dialog->resize(496, 354);
    dialog->setWindowTitle(QStringLiteral("批量导入号码说明"));
    dialog->setWindowIcon(QIcon(QStringLiteral(":/other/Resources/transparent.png")));
    dialog->setStyleSheet(QStringLiteral("QDialog\n{\n     background-image: "
                                         "url(:/png_book/Resources/png_book/book_Excel.png);\n}"));

    btn_start = new QPushButton(QStringLiteral("知道了，现在导入csv文件"), dialog);
    btn_start->setObjectName(QStringLiteral("btn_start"));
    PlaceButton(btn_start, QRect(310, 310, 161, 31));

    btn_example = new QPushButton(QStringLiteral("例子"), dialog);
    btn_example->setObjectName(QStringLiteral("btn_example"));
    btn_example->setStyleSheet(QStringLiteral("background-color: rgb(85, 170, 127);\n"));
    PlaceButton(btn_example, QRect(280, 32, 41, 23));
}

CdlgImportNumber::CdlgImportNumber(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    CentreOnDesktop(this);
    // Qt::Dialog keeps it a window of its own when it has a parent.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    connect(ui.btn_start, &QPushButton::clicked, this, &CdlgImportNumber::slot_start);
    connect(ui.btn_example, &QPushButton::clicked, this, &CdlgImportNumber::slot_openExample);
}

QString CdlgImportNumber::ExamplePath()
{
    return GbkCodec::PathFromGbk(GetDataDir()) + QStringLiteral("example.xls");
}

void CdlgImportNumber::slot_start()
{
    done(1);
}

void CdlgImportNumber::slot_openExample()
{
    const QString target = ExamplePath();
    ShowTip(ui.btn_example, QStringLiteral("正在提取，请稍等..."));
    // A copy the user changed, or one left by an older version, gives way
    // to the sample as it stands now.
    if (QFile::exists(target))
        QFile::remove(target);
    if (QFile::copy(QLatin1String(kExampleResource), target))
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    ShowTip(ui.btn_example, QStringLiteral("提取完成，正在打开"));
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

QString CdlgImportNumber::NothingImportedText(const FaxNumberImportReport& report)
{
    if (report.openResult != CObjContactImport::IMPORT_READY)
        return GbkCodec::ToUnicode(CObjContactImport::ResultText(report.openResult));
    if (report.refused.isEmpty())
        return QStringLiteral("文件中没有传真号码");
    const QString first = RefusedRowText(report.refused.first());
    return report.refused.size() == 1
               ? first
               : QStringLiteral("%1（共%2行没有导入）").arg(first).arg(report.refused.size());
}

QString CdlgImportNumber::ReportText(const FaxNumberImportReport& report)
{
    if (report.openResult != CObjContactImport::IMPORT_READY)
        return QStringLiteral("无法导入：%1")
            .arg(GbkCodec::ToUnicode(CObjContactImport::ResultText(report.openResult)));
    QStringList lines;
    lines << QStringLiteral("导入%1个号码").arg(report.numbers.size());
    if (report.duplicates > 0)
        lines << QStringLiteral("%1个重复的号码只导入一次").arg(report.duplicates);
    if (report.stoppedAtMax)
        lines << QStringLiteral("已达到号码数量的上限，其余的行没有读取");
    if (!report.refused.isEmpty())
        lines << QStringLiteral("%1行没有导入：").arg(report.refused.size());
    for (int i = 0; i < report.refused.size() && i < kRowsNamed; ++i)
        lines << RefusedRowText(report.refused.at(i));
    if (report.refused.size() > kRowsNamed)
        lines << QStringLiteral("……其余%1行从略").arg(report.refused.size() - kRowsNamed);
    return lines.join(QLatin1Char('\n'));
}

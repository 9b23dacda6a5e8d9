#include "CdlgImportNumber.h"

#include "AppDir.h"
#include "CdlgTag.h"
#include "CentreOnDesktop.h"
#include "GbkCodec.h"

#include <QDesktopServices>
#include <QFile>
#include <QPushButton>
#include <QUrl>

namespace
{
const char* const kExampleResource = ":/other/Resources/example.xls";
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

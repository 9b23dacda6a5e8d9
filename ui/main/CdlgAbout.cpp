/*
 * Builds the about dialog with fixed geometry and fills in its two version lines. setupUi places
 * the banner picture, a column of three text lines and a web link; the constructor then overwrites
 * the version labels' placeholder texts with VER_MAIN and VER_CLIENT.
 */
#include "CdlgAbout.h"

#include "Constants.h"
#include "WebPages.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

void Ui_CdlgAbout::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("CdlgAbout"));
    // The dialog has a fixed size and the widgets below are placed by absolute geometry, so every
    // position assumes this 384x237 area.
    dialog->setFixedSize(384, 237);
    dialog->setWindowTitle(QStringLiteral("关于 Marovia传真"));
    dialog->setWindowIcon(QIcon(QStringLiteral(":/png_main/Resources/png_main/main_about.png")));
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(-10, 0, 396, 90);
    label->setPixmap(QPixmap(QStringLiteral(":/png_main/Resources/png_main/about.png")));
    // The three text lines sit in a layout inside this fixed box, so they stack evenly without
    // geometry of their own.
    auto* column = new QWidget(dialog);
    column->setGeometry(10, 120, 260, 71); // wide enough for the company line
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    label_2 = new QLabel(QStringLiteral("版本号: "), column);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_MainVer = new QLabel(QStringLiteral("主程序: "), column);
    label_MainVer->setObjectName(QStringLiteral("label_MainVer"));
    label_3 = new QLabel(QStringLiteral("公司:Marovia信息技术有限公司"), column);
    label_3->setObjectName(QStringLiteral("label_3"));
    layout->addWidget(label_2);
    layout->addWidget(label_MainVer);
    layout->addWidget(label_3);
    lab_LinkReg = new QLabel(dialog);
    lab_LinkReg->setObjectName(QStringLiteral("lab_LinkReg"));
    lab_LinkReg->setGeometry(270, 210, 98, 18);
    QFont font = lab_LinkReg->font();
    font.setPointSize(10);
    font.setUnderline(true);
    font.setWeight(50);
    lab_LinkReg->setFont(font);
    lab_LinkReg->setCursor(Qt::PointingHandCursor);
    lab_LinkReg->setMouseTracking(true);
    lab_LinkReg->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    // A click on the link opens it in the system's browser; no slot of the dialog is involved.
    lab_LinkReg->setOpenExternalLinks(true);
    lab_LinkReg->setText(
        QStringLiteral("<a href=\"http://%1\" style=\"color: rgb(0, 0, 255);\">访问官方网站</a>")
            .arg(WEB_SITE_HOST));
}

CdlgAbout::CdlgAbout(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    // These replace the placeholders set in setupUi and keep the same prefix.
    ui.label_MainVer->setText(QStringLiteral("主程序: ") + QString::fromStdString(VER_MAIN));
    // The version the package and the upgrade check go by.
    ui.label_2->setText(QStringLiteral("版本号: ") + QString::fromStdString(VER_CLIENT));
}

/*
 * Builds a small dialog whose only content is a one-column group tree with OK and Cancel buttons,
 * and ends it with a number. The caller fills the tree with SetGroupTree and runs the dialog;
 * Ctl_OK ends it with the current item's role value, and Ctl_Cancel ends it with 0, so 0 stands
 * for "nothing chosen".
 */
#include "CdlgBookGrouping.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

void Ui_CdlgBookGrouping::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("CdlgBookGrouping"));
    dialog->resize(312, 336);
    dialog->setWindowTitle(QStringLiteral("选择分组"));

    auto* outer = new QVBoxLayout(dialog);
    tree_BookGrouping = new QTreeWidget(dialog);
    tree_BookGrouping->setObjectName(QStringLiteral("tree_BookGrouping"));
    tree_BookGrouping->setColumnCount(1);
    tree_BookGrouping->header()->hide();
    tree_BookGrouping->setIconSize(QSize(32, 32));
    tree_BookGrouping->setRootIsDecorated(true);
    tree_BookGrouping->setAllColumnsShowFocus(true);
    tree_BookGrouping->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree_BookGrouping->setStyleSheet(
        QStringLiteral("QTreeWidget::item\n{\n\theight:26px;\n\tselection-background-color: "
                       "rgb(170, 170, 0);\n\tselection-color: rgb(255, 255, 255);\n}\n"));
    outer->addWidget(tree_BookGrouping);

    auto* buttons = new QHBoxLayout;
    btn_OK = new QPushButton(QStringLiteral("确定"), dialog);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_Cancel = new QPushButton(QStringLiteral("取消"), dialog);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Cancel);
    outer->addLayout(buttons);
}

CdlgBookGrouping::CdlgBookGrouping(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    connect(ui.btn_OK, &QPushButton::clicked, this, &CdlgBookGrouping::Ctl_OK);
    connect(ui.btn_Cancel, &QPushButton::clicked, this, &CdlgBookGrouping::Ctl_Cancel);
}

void CdlgBookGrouping::SetGroupTree(QTreeWidgetItem* root)
{
    // The root goes in as a top-level item and is expanded, so its children show without a click;
    // the tree then owns the item.
    ui.tree_BookGrouping->addTopLevelItem(root);
    root->setExpanded(true);
}

void CdlgBookGrouping::Ctl_OK()
{
    QTreeWidgetItem* current = ui.tree_BookGrouping->currentItem();
    // With no current item, OK ends the dialog like Cancel does. An item whose role value is 0
    // also cannot be told apart from a cancel.
    done(current != nullptr ? current->data(0, Qt::UserRole).toInt() : 0);
}

void CdlgBookGrouping::Ctl_Cancel()
{
    done(0);
}

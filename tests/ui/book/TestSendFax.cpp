// The outbox send dialog over the real store: its rows, the ticking
// helpers, the uploads it queues, the empty-outbox offer, and a queue that
// refuses an upload.

#include "ComposeFixture.h"

#include "CdlgTag.h"

#include "CdlgSendFax.h"
#include "CobjtGetBalance.h"
#include "FaxTime.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace
{
void StoreOutboxFax(ComposeFixture& f, uint32_t id, std::vector<std::string> numbers,
                    uint32_t timeFix = 0)
{
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = id;
    fax.Flags = LOCAL_BOX_WAIT_SEND;
    fax.time_up = 1700000000;
    fax.time_fix = timeFix;
    fax.fax_subject = "subject " + std::to_string(id);
    fax.called_nums = std::move(numbers);
    QVERIFY(f.db->InsertCreatePool(fax));
}

QTreeWidgetItem* Row(CdlgSendFax* dialog, uint id)
{
    QTreeWidget* list = dialog->ui.tree_WaitSendList;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).toUInt() == id)
            return list->topLevelItem(i);
    return nullptr;
}

QList<Qt::CheckState> Ticks(CdlgSendFax* dialog)
{
    QList<Qt::CheckState> ticks;
    QTreeWidget* list = dialog->ui.tree_WaitSendList;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        ticks.append(list->topLevelItem(i)->checkState(0));
    return ticks;
}
} // namespace

class TestSendFax : public QObject
{
    Q_OBJECT

private slots:
    void rowsShowTheOutbox();
    void tickingHelpers();
    void sendsTheTickedFaxes();
    void nothingTickedKeepsTheWindow();
    void refusedUploadIsReported();
    void emptyOutboxOffersANewFax();
};

// Only waiting faxes; the first number with "*" for more; a marketing fax
// without numbers; no time shown for none.
void TestSendFax::rowsShowTheOutbox()
{
    ComposeFixture f;
    StoreOutboxFax(f, 1, {"111", "222"});
    StoreOutboxFax(f, 2, {}, 1700003600);
    FAX_INFO_CREATE draft;
    draft.fax_seq_id = 3;
    draft.Flags = LOCAL_BOX_DRAFT;
    QVERIFY(f.db->InsertCreatePool(draft));
    auto* dialog = new CdlgSendFax(*f.client.control->Sending());
    QCOMPARE(dialog->ui.tree_WaitSendList->topLevelItemCount(), 2);
    QCOMPARE(Row(dialog, 1)->text(1), QStringLiteral("111*"));
    QCOMPARE(Row(dialog, 1)->text(3), QString());
    QCOMPARE(Row(dialog, 2)->text(1), QStringLiteral("营销传真"));
    QCOMPARE(Row(dialog, 2)->text(3), FaxTime::Text(1700003600));
    QCOMPARE(Row(dialog, 1)->text(0), QStringLiteral("subject 1"));
    QCOMPARE(Row(dialog, 1)->checkState(0), Qt::Unchecked);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("请选择要发送的传真"));
    QVERIFY(Row(dialog, 3) == nullptr);
    dialog->close();
}

void TestSendFax::tickingHelpers()
{
    ComposeFixture f;
    for (uint32_t id = 1; id <= 3; ++id)
        StoreOutboxFax(f, id, {"0755123456"});
    auto* dialog = new CdlgSendFax(*f.client.control->Sending());
    dialog->show();
    const QList<Qt::CheckState> all{Qt::Checked, Qt::Checked, Qt::Checked};
    const QList<Qt::CheckState> none{Qt::Unchecked, Qt::Unchecked, Qt::Unchecked};

    // 全选 then 反选: all unticked, 全选 stays ticked.
    dialog->ui.check_SelAll->click();
    QCOMPARE(Ticks(dialog), all);
    dialog->ui.check_highlightSel->setChecked(true);
    dialog->ui.check_Inverse->click();
    QCOMPARE(Ticks(dialog), none);
    QVERIFY(dialog->ui.check_SelAll->isChecked());
    QVERIFY(!dialog->ui.check_highlightSel->isChecked());

    // Every row highlighted and 勾选高亮项目: all ticked and 全选 too.
    dialog->ui.check_SelAll->setChecked(false);
    dialog->ui.tree_WaitSendList->selectAll();
    dialog->ui.check_highlightSel->click();
    QCOMPARE(Ticks(dialog), all);
    QVERIFY(dialog->ui.check_SelAll->isChecked());
    QVERIFY(!dialog->ui.check_Inverse->isChecked());

    // A change of the highlighted rows clears 勾选高亮项目.
    dialog->ui.tree_WaitSendList->clearSelection();
    QVERIFY(!dialog->ui.check_highlightSel->isChecked());
    dialog->close();
}

// One upload per ticked fax, for that fax; the window closes.
void TestSendFax::sendsTheTickedFaxes()
{
    ComposeFixture f;
    for (uint32_t id = 1; id <= 3; ++id)
        StoreOutboxFax(f, id, {"0755123456"});
    QPointer<CdlgSendFax> dialog = new CdlgSendFax(*f.client.control->Sending());
    dialog->show();
    Row(dialog, 1)->setCheckState(0, Qt::Checked);
    Row(dialog, 3)->setCheckState(0, Qt::Checked);
    dialog->ui.btn_SendSelectFax->click();
    QCOMPARE(f.QueuedUploads(), 2);
    QVERIFY(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
    QCOMPARE(f.Stored().size(), size_t(3)); // in the outbox until the server has them
}

void TestSendFax::nothingTickedKeepsTheWindow()
{
    ComposeFixture f;
    StoreOutboxFax(f, 1, {"0755123456"});
    auto* dialog = new CdlgSendFax(*f.client.control->Sending());
    dialog->show();
    dialog->ui.btn_SendSelectFax->click();
    QVERIFY(dialog->isVisible());
    QCOMPARE(f.QueuedUploads(), 0);
    // The tip tells what is missing, at the window.
    QVERIFY(CurrentTagWindow() != nullptr);
    QCOMPARE(CurrentTagWindow()->Text(), QStringLiteral("请勾选要发送的传真."));
    dialog->close();
}

// A full task queue refuses an upload: the user is told how many did not
// go, those stay ticked, the window stays for another try.
void TestSendFax::refusedUploadIsReported()
{
    ComposeFixture f;
    StoreOutboxFax(f, 1, {"0755123456"});
    StoreOutboxFax(f, 2, {"0755123457"});
    StoreOutboxFax(f, 3, {"0755123458"});
    for (int i = 0; i < 999; ++i)
        QVERIFY(f.client.hub->AddTask(new CobjtGetBalance()));
    auto* dialog = new CdlgSendFax(*f.client.control->Sending());
    dialog->show();
    dialog->ui.check_SelAll->click();
    dialog->ui.btn_SendSelectFax->click();
    QCOMPARE(f.QueuedUploads(), 1);
    QCOMPARE(f.client.messages.Texts(),
             QStringList{QStringLiteral("发送任务太多,还有2份传真没有发送,请稍后再发送.")});
    QVERIFY(dialog->isVisible());
    QCOMPARE(Ticks(dialog), (QList<Qt::CheckState>{Qt::Unchecked, Qt::Checked, Qt::Checked}));
    dialog->close();
}

void TestSendFax::emptyOutboxOffersANewFax()
{
    ComposeFixture f;
    QPointer<CdlgSendFax> dialog = new CdlgSendFax(*f.client.control->Sending());
    // As the controller wires the dialog it opens.
    QObject::connect(dialog, &CdlgSendFax::newFaxAsked, f.client.control,
                     &CObjControl::Ctl_CreateNewFax);
    dialog->show();
    QCOMPARE(dialog->windowTitle(), QStringLiteral(" "));
    QCOMPARE(dialog->ui.btn_SendSelectFax->text(), QStringLiteral("写新传真"));
    QCOMPARE(dialog->ui.tree_WaitSendList->columnCount(), 1);
    QCOMPARE(dialog->ui.tree_WaitSendList->headerItem()->text(0),
             QStringLiteral("待发件箱无传真,请先[写新传真]"));
    dialog->ui.btn_SendSelectFax->click();
    QVERIFY(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
    int composeWindows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<CdlgCreateFax*>(widget) != nullptr && widget->isVisible())
            ++composeWindows;
    QCOMPARE(composeWindows, 1);
}

QTEST_MAIN(TestSendFax)
#include "TestSendFax.moc"

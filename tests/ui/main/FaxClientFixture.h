#pragma once

// The demo client logged in through the real login dialog, with the boxes
// fetched from the fake fax server; helpers to pick a box and rows as the
// user does, and to put faxes of any box into the user's store.

#include "ClientFixture.h"

#include "CObjFaxInfoDB.h"
#include "CobjTaskPool.h"
#include "FakeFaxImage.h"
#include "GbkCodec.h"

#include <QFile>
#include <QTreeWidget>

#include <functional>

#include <vector>

class FaxClientFixture : public ClientFixture
{
public:
    static constexpr uint32_t kSendSeq = 100000000;
    static constexpr uint32_t kMarketSeq = 200000000;
    static constexpr uint32_t kCreateSeq = 400000000;

    FaxClientFixture()
    {
        window->resize(1200, 800);
        loggedIn = LoginDemo();
        db = hub->GetFaxInfoDB();
        // The boxes are fetched at login; the counts come with the last list.
        synced = loggedIn && WaitForIdlePool() &&
                 QTest::qWaitFor([this] { return Box(GROUP_INBOX)->text(0).contains('3'); });
    }

    bool Ready() const { return loggedIn && synced && db != nullptr; }

    bool WaitForIdlePool(int ms = 15000)
    {
        if (QTest::qWaitFor([this] { return hub->GetTaskPool()->GetTaskCount() == 0; }, ms))
            return true;
        QStringList left;
        hub->GetTaskPool()->AnyTask(
            [&left](const CInterfaceTask& task)
            {
                left << QString::number(task.GetType());
                return false;
            });
        qWarning("Tasks still queued, by type: %s", qPrintable(left.join(' ')));
        return false;
    }

    QTreeWidgetItem* Box(CURRENT_SEL_GROUPS group) const
    {
        static const QMap<CURRENT_SEL_GROUPS, QList<int>> paths = {
            {GROUP_INBOX, {0}},     {GROUP_DRAFTS, {1}},     {GROUP_OUTBOX, {2}},
            {GROUP_SENT, {3}},      {GROUP_SENDING, {3, 0}}, {GROUP_SUCCEEDED, {3, 1}},
            {GROUP_FAILED, {3, 2}}, {GROUP_MASS, {3, 3}},    {GROUP_MARKETING, {3, 4}},
            {GROUP_RECYCLE, {4}},
        };
        QTreeWidgetItem* item = window->ui.tree_GroupBox->topLevelItem(0);
        for (int child : paths.value(group))
            item = item->child(child);
        return item;
    }

    // Picks the box in the tree: the window rebuilds the list (also for the
    // box shown already, which is left for a moment).
    void Select(CURRENT_SEL_GROUPS group)
    {
        QTreeWidget* tree = window->ui.tree_GroupBox;
        if (tree->currentItem() == Box(group))
            tree->setCurrentItem(tree->topLevelItem(0));
        tree->setCurrentItem(Box(group));
        QCOMPARE(control->Boxes()->GetCurSelGroup(), group);
    }

    // Requests of this message the server received.
    template <class Msg> int Asked() const
    {
        return server.RequestCount(Msg::kProInd, Msg::kMsgType);
    }

    // Answers every state request with success for the fax asked about,
    // filled in by fill.
    void AnswerStates(std::function<void(LINE_MSG_Fax_Req_State_Ack&)> fill)
    {
        server.OnRequest<LINE_MSG_Fax_Req_State>(
            [this, fill](const LINE_MSG_Fax_Req_State& ask, const FakeFaxRequest& request)
            {
                LINE_MSG_Fax_Req_State_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                ack.fax_ind = ask.fax_ind;
                ack.fax_seq_id = ask.fax_seq_id;
                fill(ack);
                server.Answer(request, ack);
            });
    }

    QTreeWidget* List() const { return window->ui.tree_FaxList; }

    QTreeWidgetItem* Row(uint listId) const { return window->FaxList()->FindRow(listId); }

    QList<uint> ListIds() const
    {
        QList<uint> ids;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            ids << List()->topLevelItem(i)->data(0, Qt::UserRole).toUInt();
        return ids;
    }

    // Makes the first row current and selects the rows, in this order.
    void SelectRows(const QList<uint>& listIds)
    {
        List()->clearSelection();
        for (uint listId : listIds)
        {
            QTreeWidgetItem* row = Row(listId);
            QVERIFY2(row != nullptr, qPrintable(QString::number(listId)));
            if (listId == listIds.first())
                List()->setCurrentItem(row);
            row->setSelected(true);
        }
    }

    // A sent fax still being sent, to these recipients (state 1).
    void StoreSending(uint32_t id, int recipients, uint16_t flags = 0)
    {
        FAX_INFO_SEND fax;
        fax.fax_seq_id = id;
        fax.fax_subject = "sending";
        fax.time_up = 1700000000 + id;
        fax.cov_status = 3;
        fax.rep = recipients > 1 ? 1 : 0;
        fax.Flags = flags;
        for (int i = 0; i < recipients; ++i)
            fax.numbers.push_back({1, 0, 0, "0755" + std::to_string(8000000 + i)});
        QVERIFY(db->InsertSendPool(fax));
    }

    void StoreMarketing(uint32_t id, uint16_t flags = 0)
    {
        FAX_INFO_MARKET fax;
        fax.fax_seq_id = id;
        fax.fax_subject = "promo";
        fax.time_up = 1700000000 + id;
        fax.total_num = 10;
        fax.cov_status = 3;
        fax.Flags = flags;
        QVERIFY(db->InsertMarketPool(fax));
    }

    void StoreCreated(uint32_t id, uint16_t flags)
    {
        FAX_INFO_CREATE fax;
        fax.fax_seq_id = id;
        fax.Flags = flags;
        fax.fax_subject = "draft";
        fax.time_up = 1700000000 + id;
        fax.server_cov_state = -1;
        QVERIFY(db->InsertCreatePool(fax));
    }

    void StoreReceived(uint32_t id, uint16_t flags = FAX_FLAG_ON_SERVER)
    {
        FAX_INFO_RECV fax;
        fax.fax_seq_id = id;
        fax.caller = "0755" + std::to_string(id);
        fax.time_up = 1700000000 + id;
        fax.fax_pages = 1;
        fax.Flags = flags;
        QVERIFY(db->InsertRecvPool(fax));
    }

    QString ImagePath(uint listId) const
    {
        return GbkCodec::PathFromGbk(control->Boxes()->GetFaxImagePath(listId));
    }

    bool WriteImage(uint listId, const QByteArray& bytes) const
    {
        QFile file(ImagePath(listId));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QByteArray ReadImage(uint listId) const
    {
        QFile file(ImagePath(listId));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    int Flags(uint listId) const
    {
        const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
        FAX_INFO_LOCAL fax;
        return db->SelectByType(CObjFaxInfoDB::FromPoolSeq(listId, pool), pool, &fax) ? fax.Flags
                                                                                      : -1;
    }

    bool loggedIn = false;
    bool synced = false;
    CObjFaxInfoDB* db = nullptr;
};

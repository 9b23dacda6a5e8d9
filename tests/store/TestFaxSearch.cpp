/*
 * Tests full-text search over a fax store. Before each test, init makes a fresh temporary user
 * folder and store and fills it with four faxes: two received, one sent and one draft, plus page
 * text for the first. Most tests run FaxSearch::Run and compare the hit list ids in order, newest
 * first. Others read tb_FaxSearch through a separate RawDb connection. The tests cover number
 * forms, word and filter matching, and query text taken only as words. They also cover the index
 * following updates, deletes, transactions and other connections, rebuilds of a dropped,
 * older-form or damaged index, page listing, and printable text.
 */
#include "CObjFaxInfoDB.h"
#include "Charset.h"
#include "FaxSearch.h"
#include "FaxSearchIndex.h"
#include "TempUserFolder.h"

#include <QtTest>

#include <memory>

namespace
{
// Days of 2024 (UTC midnight).
constexpr uint32_t kMar1 = 1709251200;
constexpr uint32_t kApr1 = 1711929600;
constexpr uint32_t kApr2 = 1712016000;
constexpr uint32_t kMay10 = 1715299200;
constexpr uint32_t kMay31 = 1717113600;
constexpr uint32_t kJun1 = 1717200000;

// The faxes of the fixture, by list id.
constexpr uint32_t kContract = 1;        // received, three pages, from 0755-8812 3456
constexpr uint32_t kInvoice = 2;         // received, in the recycle box
// 100000001 is the sent pool's local id 1 plus 100000000, and 400000001 is the created pool's
// local id 1 plus 400000000.
constexpr uint32_t kRenewal = 100000001; // sent to +86 21 5555 0101
constexpr uint32_t kQuote = 400000001;   // a draft to 02155550101

std::string Gbk(const char* utf8)
{
    // Remarks and subjects are given to the store in this ANSI form, while the queries below are
    // UTF-8, so the hits show the index matches across the two.
    return Utf8ToAnsi(std::string(utf8));
}

FAX_INFO_RECV Received(uint32_t id, uint32_t time, const char* caller, const char* remark)
{
    FAX_INFO_RECV fax;
    fax.fax_seq_id = id;
    fax.time_up = time;
    fax.fax_pages = 3;
    fax.caller = caller;
    // Every received fax shares this called number, so its numbers column is the caller, then ';',
    // then 4008001234.
    fax.called = "4008001234";
    fax.fax_remarks = Gbk(remark);
    return fax;
}

// 张三's numbers in the address book.
std::vector<std::string> NamedNumbers(const std::string& word)
{
    // Stands in for the address book given to Run. Only this one name maps to a number, and that
    // number matches the contract's caller only after both are reduced to digits.
    if (QString::fromStdString(word) == QStringLiteral("张三"))
        return {"0755-88123456"};
    return {};
}

QString Found(const std::vector<FaxSearch::Hit>& hits)
{
    QStringList ids;
    for (const FaxSearch::Hit& hit : hits)
        ids << QString::number(hit.listId);
    return ids.join(' ');
}

QString Ids(std::initializer_list<uint32_t> ids)
{
    QStringList out;
    for (uint32_t id : ids)
        out << QString::number(id);
    return out.join(' ');
}
} // namespace

// Lets Direction be a QTest data column.
Q_DECLARE_METATYPE(FaxSearch::Direction)

class TestFaxSearch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void queriesFindTheirFaxes_data();
    void queriesFindTheirFaxes();
    void eachHitCarriesItsBoxAndRow();
    void numbersAndWordsInIndexForm_data();
    void numbersAndWordsInIndexForm();
    void queryTextNeverReadAsSyntax_data();
    void queryTextNeverReadAsSyntax();
    void indexFollowsTheRows_data();
    void indexFollowsTheRows();
    void indexRowHoldsTheFaxsTexts_data();
    void indexRowHoldsTheFaxsTexts();
    void syncedBatchIndexedWithItsRows();
    void everyFaxOfALargeBatchIndexed();
    void rolledBackWritesLeaveNoIndexRow();
    void rowsWrittenByAnotherConnectionAreFound();
    void indexRebuiltAfterItIsDeleted();
    void indexOfAnOlderFormRebuiltOnce();
    void damagedIndexIsRebuiltAndWritesGoOn();
    void pagesOfAFax_data();
    void pagesOfAFax();
    void readTextMadePrintable_data();
    void readTextMadePrintable();

private:
    std::unique_ptr<TempUserFolder> m_folder;
    std::unique_ptr<CObjFaxInfoDB> m_store;
    void Fill();
    std::vector<FaxSearch::Hit> Search(const char* words);
};

void TestFaxSearch::init()
{
    m_folder = std::make_unique<TempUserFolder>();
    QVERIFY(m_folder->IsValid());
    m_store = std::make_unique<CObjFaxInfoDB>(m_folder->Dir());
    QVERIFY(m_store->IsOpen());
    Fill();
}

void TestFaxSearch::cleanup()
{
    // The store is released before the folder, so the database is closed before its folder is
    // removed.
    m_store.reset();
    m_folder.reset();
}

void TestFaxSearch::Fill()
{
    // The contract's remark is given in ANSI form, and the fax gets three pages of text below,
    // keyed by pool, local id and page.
    QVERIFY(m_store->InsertRecvPool(Received(1, kMar1, "0755-8812 3456", "季度报表")));
    FAX_INFO_RECV invoice = Received(2, kMay10, "010 6543 2100", "发票");
    // The recycle flag puts the invoice in the Recycle box, not the Inbox.
    invoice.Flags = FAX_FLAG_RECYCLE;
    QVERIFY(m_store->InsertRecvPool(invoice));
    FaxSearchIndex& index = m_store->SearchIndex();
    QVERIFY(index.SetPageText(POOL_RECV, 1, 1, "合同 封面"));
    QVERIFY(index.SetPageText(POOL_RECV, 1, 2, "目录 Table of contents"));
    QVERIFY(index.SetPageText(POOL_RECV, 1, 3, "第三条 违约金 penalty clause"));

    FAX_INFO_SEND renewal;
    renewal.fax_seq_id = 1;
    renewal.time_up = kApr2;
    renewal.fax_subject = "Contract renewal";
    renewal.user_name = "demo";
    // Marked as finished and successful, this fax lands in the Succeeded box. It has no caller, so
    // its numbers column begins with ';'.
    renewal.is_send_end = true;
    renewal.success_mark = 1;
    FAX_INFO_NUMBER to;
    to.num = "+86 21 5555 0101";
    renewal.numbers = {to};
    QVERIFY(m_store->InsertSendPool(renewal));

    FAX_INFO_CREATE quote;
    quote.fax_seq_id = 1;
    quote.time_up = kJun1;
    // The draft flag puts this created fax in the Drafts box.
    quote.Flags = LOCAL_BOX_DRAFT;
    quote.fax_subject = Gbk("报价单");
    quote.called_nums = {"02155550101"};
    QVERIFY(m_store->InsertCreatePool(quote));
}

std::vector<FaxSearch::Hit> TestFaxSearch::Search(const char* words)
{
    FaxSearch::Query query;
    query.words = words;
    // Every other query field keeps its default, and Search("") returning all four faxes shows
    // that the defaults filter nothing out.
    return FaxSearch::Run(*m_store, query, NamedNumbers);
}

void TestFaxSearch::queriesFindTheirFaxes_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("box"); // -1: any
    QTest::addColumn<uint>("from");
    QTest::addColumn<uint>("to");
    QTest::addColumn<FaxSearch::Direction>("direction");
    QTest::addColumn<QString>("found"); // newest first
    // Newest first: the quote (1 June), then the invoice (10 May), then the renewal (2 April),
    // then the contract (1 March). A range from 1 April to 31 May therefore keeps only the invoice
    // and the renewal. UINT32_MAX as to leaves the range open.
    const auto any = FaxSearch::Direction::Any;
    const uint all = UINT32_MAX;
    QTest::newRow("number as digits")
        << "075588123456" << -1 << 0u << all << any << Ids({kContract});
    QTest::newRow("number as typed")
        << "0755-8812 3456" << -1 << 0u << all << any << Ids({kContract});
    QTest::newRow("number in brackets")
        << "(0755) 8812-3456" << -1 << 0u << all << any << Ids({kContract});
    QTest::newRow("number after +86")
        << "+86 755 8812 3456" << -1 << 0u << all << any << Ids({kContract});
    QTest::newRow("number after 0086, area code in brackets")
        << "0086 (755) 8812-3456" << -1 << 0u << all << any << Ids({kContract});
    // The renewal stores its recipient with +86 and the quote stores 02155550101. A query in
    // either form must find both.
    QTest::newRow("recipient after +86, stored in both forms")
        << "+86 21 5555 0101" << -1 << 0u << all << any << Ids({kQuote, kRenewal});
    QTest::newRow("domestic number, stored after +86 as well")
        << "021-5555 0101" << -1 << 0u << all << any << Ids({kQuote, kRenewal});
    QTest::newRow("domestic number in one piece, stored after +86 as well")
        << "02155550101" << -1 << 0u << all << any << Ids({kQuote, kRenewal});
    QTest::newRow("+86 in one piece")
        << "+862155550101" << -1 << 0u << all << any << Ids({kQuote, kRenewal});
    QTest::newRow("local number only") << "88123456" << -1 << 0u << all << any << Ids({kContract});
    QTest::newRow("start of a number") << "0755" << -1 << 0u << all << any << Ids({kContract});
    QTest::newRow("recipient in two forms")
        << "5555 0101" << -1 << 0u << all << any << Ids({kQuote, kRenewal});
    QTest::newRow("contact name") << "张三" << -1 << 0u << all << any << Ids({kContract});
    QTest::newRow("word only on page 3") << "违约金" << -1 << 0u << all << any << Ids({kContract});
    QTest::newRow("latin word on a page, typed in part")
        << "PENAL" << -1 << 0u << all << any << Ids({kContract});
    QTest::newRow("two Chinese characters of a subject")
        << "报价" << -1 << 0u << all << any << Ids({kQuote});
    QTest::newRow("subject word any case")
        << "CONTRACT" << -1 << 0u << all << any << Ids({kRenewal});
    QTest::newRow("words from the name and a page")
        << "张三 违约金" << -1 << 0u << all << any << Ids({kContract});
    // Every word must be on the same fax, so two words from different faxes find nothing.
    QTest::newRow("words of two different faxes")
        << "发票 报价" << -1 << 0u << all << any << QString();
    QTest::newRow("a word on no fax") << "不存在" << -1 << 0u << all << any << QString();
    QTest::newRow("date range alone")
        << "" << -1 << kApr1 << kMay31 << any << Ids({kInvoice, kRenewal});
    QTest::newRow("date range and a word")
        << "contract" << -1 << kApr1 << kMay31 << any << Ids({kRenewal});
    QTest::newRow("recycle box") << "" << int(FaxBoxCatalogue::Recycle) << 0u << all << any
                                 << Ids({kInvoice});
    QTest::newRow("inbox leaves the recycled out")
        << "" << int(FaxBoxCatalogue::Inbox) << 0u << all << any << Ids({kContract});
    QTest::newRow("received only")
        << "" << -1 << 0u << all << FaxSearch::Direction::Received << Ids({kInvoice, kContract});
    QTest::newRow("sent only") << "5555" << -1 << 0u << all << FaxSearch::Direction::Sent
                               << Ids({kQuote, kRenewal});
}

void TestFaxSearch::queriesFindTheirFaxes()
{
    QFETCH(QString, words);
    QFETCH(int, box);
    QFETCH(uint, from);
    QFETCH(uint, to);
    QFETCH(FaxSearch::Direction, direction);
    QFETCH(QString, found);
    FaxSearch::Query query;
    query.words = words.toStdString();
    // A box of -1 leaves query.box unset, so no box filter applies.
    if (box >= 0)
        query.box = static_cast<FaxBoxCatalogue::Box>(box);
    query.from = from;
    query.to = to;
    query.direction = direction;
    QCOMPARE(Found(FaxSearch::Run(*m_store, query, NamedNumbers)), found);
}

void TestFaxSearch::eachHitCarriesItsBoxAndRow()
{
    // With no words, all four faxes come back newest first. Each hit carries its box and its store
    // row, including pool_type, recipients and caller.
    const std::vector<FaxSearch::Hit> hits = Search("");
    QCOMPARE(hits.size(), size_t(4));
    QCOMPARE(hits[0].box, FaxBoxCatalogue::Drafts);
    QCOMPARE(hits[0].fax.fax_subject, Gbk("报价单"));
    QCOMPARE(hits[0].fax.pool_type, int(POOL_CREATE));
    QCOMPARE(hits[1].box, FaxBoxCatalogue::Recycle);
    QCOMPARE(hits[2].box, FaxBoxCatalogue::Succeeded);
    QCOMPARE(hits[2].fax.numbers.size(), size_t(1));
    QCOMPARE(hits[3].box, FaxBoxCatalogue::Inbox);
    QCOMPARE(hits[3].fax.caller, std::string("0755-8812 3456"));
}

void TestFaxSearch::numbersAndWordsInIndexForm_data()
{
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<QString>("indexed");
    // The written text comes first, then all its digits, then each shorter tail of those digits
    // down to four. For 075588123456 that is eleven, ten, nine and so on down to 3456. Every entry
    // is followed by a space.
    QTest::newRow("dashes and spaces")
        << "0755-8812 3456"
        << "0755-8812 3456 075588123456 75588123456 5588123456 588123456 88123456 8123456 "
           "123456 23456 3456 ";
    // Pieces are split at ';' and at angle brackets. A piece shorter than five digits gives only
    // its text and its digits, as 110 gives "110 110".
    QTest::newRow("list of two, short one") << "110;+86 21<5550>"
                                            << "110 110 +86 21 8621 5550 5550 ";
    // Text without digits adds nothing at all, not even its written form.
    QTest::newRow("no digits") << "anonymous"
                               << "";
}

void TestFaxSearch::numbersAndWordsInIndexForm()
{
    QFETCH(QString, numbers);
    QFETCH(QString, indexed);
    QCOMPARE(QString::fromStdString(FaxSearchIndex::IndexedNumbers(numbers.toStdString())),
             indexed);
}

void TestFaxSearch::queryTextNeverReadAsSyntax_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("found");
    // Quotes, colons, operator words, brackets, '^' and '*' are taken as plain words or dropped,
    // never as query syntax. Query text with no words at all lists every fax.
    QTest::newRow("quote inside a word") << "报\"价" << Ids({kQuote});
    QTest::newRow("column filter form") << "subject:contract" << QString();
    // OR, NOT and NEAR become further words that every hit must contain, so nothing matches.
    QTest::newRow("operators as words") << "contract OR NOT NEAR" << QString();
    QTest::newRow("unbalanced bracket") << "(contract" << Ids({kRenewal});
    QTest::newRow("star and caret") << "^renew*" << Ids({kRenewal});
    QTest::newRow("punctuation only lists all")
        << "- ; ," << Ids({kQuote, kInvoice, kRenewal, kContract});
}

void TestFaxSearch::queryTextNeverReadAsSyntax()
{
    QFETCH(QString, words);
    QFETCH(QString, found);
    QCOMPARE(Found(Search(words.toUtf8().constData())), found);
}

void TestFaxSearch::indexFollowsTheRows_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("found");
    // Each row applies one change to the stored faxes and then runs one search.
    QTest::newRow("new subject found") << "subject"
                                       << "年终" << Ids({kContract});
    QTest::newRow("old subject gone") << "subject"
                                      << "季度" << QString();
    QTest::newRow("deleted fax gone") << "delete"
                                      << "违约金" << QString();
    // Renumbering the contract to local id 7 moves its index row to list id 7, and its page text
    // moves with it.
    QTest::newRow("renumbered fax keeps its page text") << "renumber"
                                                        << "违约金" << Ids({7});
    // Without a box filter, a recycled fax is still found.
    QTest::newRow("moved to the recycle box, still found") << "recycle"
                                                           << "违约金" << Ids({kContract});
    // Page 3 is rewritten without 违约金, so the old text must no longer be found.
    QTest::newRow("page text replaced") << "page"
                                        << "违约金" << QString();
    // The new recipient is found by its digits, with +86 included.
    QTest::newRow("recipients replaced") << "recipients"
                                         << "8613900001111" << Ids({kRenewal});
}

void TestFaxSearch::indexFollowsTheRows()
{
    QFETCH(QString, change);
    QFETCH(QString, words);
    QFETCH(QString, found);
    FAX_INFO_RECV contract;
    QVERIFY(m_store->SelectRecvPool(1, &contract));
    if (change == "subject")
    {
        contract.fax_remarks = Gbk("年终报表");
        QVERIFY(m_store->UpdateRecvPool(1, contract));
    }
    else if (change == "delete")
        QVERIFY(m_store->DeleteByType(1, POOL_RECV));
    else if (change == "renumber")
    {
        contract.fax_seq_id = 7;
        QVERIFY(m_store->UpdateRecvPool(1, contract));
    }
    else if (change == "recycle")
    {
        contract.Flags = FAX_FLAG_RECYCLE;
        QVERIFY(m_store->UpdateRecvPool(1, contract));
    }
    else if (change == "page")
        QVERIFY(m_store->SearchIndex().SetPageText(POOL_RECV, 1, 3, "第三条"));
    else if (change == "recipients")
    {
        FAX_INFO_SEND renewal;
        QVERIFY(m_store->SelectSendPool(1, &renewal));
        renewal.numbers.front().num = "+86 139 0000 1111";
        QVERIFY(m_store->UpdateSendPool(1, renewal));
    }
    QCOMPARE(Found(Search(words.toUtf8().constData())), found);
}

// What the index holds for each fax of the fixture: its columns, a sent
// fax's recipients after its own numbers, every page text in page order.
void TestFaxSearch::indexRowHoldsTheFaxsTexts_data()
{
    QTest::addColumn<uint>("listId");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QByteArray>("held");
    const auto words = [](const char* utf8)
    { return QByteArray::fromStdString(FaxSearchIndex::IndexedWords(utf8)); };
    const auto numbers = [](const char* text)
    { return QByteArray::fromStdString(FaxSearchIndex::IndexedNumbers(text)); };
    QTest::newRow("received: remark") << kContract << "subject" << words("季度报表");
    QTest::newRow("received: caller and called")
        << kContract << "numbers" << numbers("0755-8812 3456;4008001234");
    QTest::newRow("received: pages in order")
        << kContract << "pages"
        << words("合同 封面\n目录 Table of contents\n第三条 违约金 penalty clause\n");
    QTest::newRow("received, recycled: remark") << kInvoice << "subject" << words("发票");
    // A fax with no page text read has an empty pages column.
    QTest::newRow("received: no pages read") << kInvoice << "pages" << QByteArray();
    QTest::newRow("sent: subject") << kRenewal << "subject" << words("Contract renewal");
    QTest::newRow("sent: account") << kRenewal << "people" << words("demo");
    // The empty caller comes before the recipient, which gives the leading ';'.
    QTest::newRow("sent: recipients after its caller")
        << kRenewal << "numbers" << numbers(";+86 21 5555 0101");
    QTest::newRow("draft: subject") << kQuote << "subject" << words("报价单");
}

void TestFaxSearch::indexRowHoldsTheFaxsTexts()
{
    QFETCH(uint, listId);
    QFETCH(QString, column);
    QFETCH(QByteArray, held);
    // A second connection reads the table directly, where a row's rowid is the fax's list id.
    RawDb raw(m_folder->FaxInfoDbPath());
    QCOMPARE(raw.Column("SELECT " + column.toStdString() +
                        " FROM tb_FaxSearch WHERE rowid=" + std::to_string(listId) + ";"),
             QList<QByteArray>{held});
}

// A sync's batch written in one transaction beside a changed stored fax:
// once committed, each fax has exactly one index row, with its own numbers.
void TestFaxSearch::syncedBatchIndexedWithItsRows()
{
    constexpr int kBatch = 300;
    std::vector<FAX_INFO_RECV> rows;
    for (int i = 0; i < kBatch; ++i)
        rows.push_back(Received(uint32_t(1000 + i), kApr1 + uint32_t(i),
                                ("021-6" + std::to_string(1000000 + i)).c_str(), "批量"));
    FAX_INFO_RECV contract;
    QVERIFY(m_store->SelectRecvPool(1, &contract));
    contract.fax_remarks = Gbk("年终报表");
    // The contract is written again in the same batch with a new remark, so its index row must be
    // replaced and not added.
    rows.push_back(contract);
    QVERIFY(m_store->BeginTransaction());
    QVERIFY(m_store->SyncRecvRows(rows));
    QVERIFY(m_store->CommitTransaction());

    RawDb raw(m_folder->FaxInfoDbPath());
    // 300 new rows plus the four fixture faxes. The pending-notes table must be empty once the
    // transaction commits.
    QCOMPARE(raw.Int("SELECT count(*) FROM tb_FaxSearch;"), kBatch + 4);
    QCOMPARE(raw.Int("SELECT count(*) FROM tb_SearchPending;"), 0);
    for (int i : {0, kBatch / 2, kBatch - 1})
    {
        const std::string caller = "021-6" + std::to_string(1000000 + i);
        QCOMPARE(raw.Text("SELECT numbers FROM tb_FaxSearch WHERE rowid=" +
                          std::to_string(1000 + i) + ";"),
                 QByteArray::fromStdString(FaxSearchIndex::IndexedNumbers(caller + ";4008001234")));
    }
    // Row 150's caller is 021-61000150, so its local number 61000150 finds list id 1000 + 150 =
    // 1150.
    QCOMPARE(Found(Search("61000150")), Ids({1150}));
    QCOMPARE(Found(Search("年终报表")), Ids({kContract}));
    // Only the new remark may match, so the old one must be gone from the index.
    QCOMPARE(Found(Search("季度报表")), QString());
}

// The noted faxes are read a share at a time: a batch and a rebuild of
// several thousand faxes index every one of them, the last share too.
void TestFaxSearch::everyFaxOfALargeBatchIndexed()
{
    constexpr int kBatch = 2345;
    std::vector<FAX_INFO_RECV> rows;
    for (int i = 0; i < kBatch; ++i)
        rows.push_back(Received(uint32_t(5000 + i), kApr1 + uint32_t(i),
                                ("021-7" + std::to_string(1000000 + i)).c_str(), "批量"));
    QVERIFY(m_store->BeginTransaction());
    QVERIFY(m_store->SyncRecvRows(rows));
    QVERIFY(m_store->CommitTransaction());
    // The first pass checks the batch as written. The second drops the index and reopens the
    // store, which must rebuild it from the stored faxes and report Rebuilt.
    for (const bool rebuilt : {false, true})
    {
        if (rebuilt)
        {
            // The store's connection is closed before a second connection drops the table.
            m_store.reset();
            {
                RawDb raw(m_folder->FaxInfoDbPath());
                QVERIFY(raw.Exec("DROP TABLE tb_FaxSearch;"));
            }
            m_store = std::make_unique<CObjFaxInfoDB>(m_folder->Dir());
            QVERIFY(m_store->SearchIndexState() == FaxSearchIndex::State::Rebuilt);
        }
        QCOMPARE(m_store->QueryInt("SELECT count(*) FROM tb_FaxSearch;"), kBatch + 4);
        for (int i : {0, 999, 1000, 2000, kBatch - 1})
            QCOMPARE(Found(Search(std::to_string(71000000 + i).c_str())),
                     QString::number(5000 + i));
    }
    QCOMPARE(Found(Search("违约金")), Ids({kContract}));
}

void TestFaxSearch::rolledBackWritesLeaveNoIndexRow()
{
    QVERIFY(m_store->BeginTransaction());
    QVERIFY(m_store->InsertRecvPool(Received(3, kJun1, "021 1234 5678", "撤回")));
    // The pending notes are written out inside the still-open transaction, so rolling back must
    // also undo the index rows written by Flush.
    QVERIFY(m_store->SearchIndex().Flush() == FaxSearchIndex::State::Ready);
    QVERIFY(m_store->RollbackTransaction());
    QCOMPARE(Found(Search("撤回")), QString());
    QCOMPARE(Found(Search("12345678")), QString());
    // Only the four fixture faxes remain indexed.
    QCOMPARE(m_store->QueryInt("SELECT count(*) FROM tb_FaxSearch;"), 4);
}

void TestFaxSearch::rowsWrittenByAnotherConnectionAreFound()
{
    RawDb raw(m_folder->FaxInfoDbPath());
    // The remark is changed by another connection, without the store's knowledge. The store's next
    // search must see the new remark, in any case, and no longer match the old one.
    QVERIFY(raw.Exec("UPDATE tb_RecvPool SET fax_remarks='Shenzhen office' WHERE fax_seq_id=2;"));
    QCOMPARE(Found(Search("shenzhen")), Ids({kInvoice}));
    QCOMPARE(Found(Search("发票")), QString());
}

void TestFaxSearch::indexRebuiltAfterItIsDeleted()
{
    m_store.reset();
    {
        RawDb raw(m_folder->FaxInfoDbPath());
        QVERIFY(raw.Exec("DROP TABLE tb_FaxSearch;"));
    }
    m_store = std::make_unique<CObjFaxInfoDB>(m_folder->Dir());
    // Reopening after the drop rebuilds the index from the stored faxes. A second reopen finds it
    // in place and reports Ready, so the rebuild runs only once.
    QVERIFY(m_store->SearchIndexState() == FaxSearchIndex::State::Rebuilt);
    QCOMPARE(Found(Search("违约金")), Ids({kContract}));
    QCOMPARE(Found(Search("55550101")), Ids({kQuote, kRenewal}));
    m_store = std::make_unique<CObjFaxInfoDB>(m_folder->Dir());
    QVERIFY(m_store->SearchIndexState() == FaxSearchIndex::State::Ready);
}

// A store whose index was made by an older release (with prefix indexes),
// here left without rows: opening makes it again from the faxes, once.
void TestFaxSearch::indexOfAnOlderFormRebuiltOnce()
{
    m_store.reset();
    {
        RawDb raw(m_folder->FaxInfoDbPath());
        QVERIFY(raw.Exec("DROP TABLE tb_FaxSearch;"));
        // Recreates the table with the same columns but with prefix indexes and no rows.
        QVERIFY(raw.Exec("CREATE VIRTUAL TABLE [tb_FaxSearch] USING fts5(subject, people, "
                         "numbers, pages, tokenize='unicode61 remove_diacritics 2', "
                         "prefix='2 4');"));
    }
    m_store = std::make_unique<CObjFaxInfoDB>(m_folder->Dir());
    QVERIFY(m_store->SearchIndexState() == FaxSearchIndex::State::Rebuilt);
    QCOMPARE(Found(Search("88123456")), Ids({kContract}));
    QCOMPARE(Found(Search("5555")), Ids({kQuote, kRenewal}));
    QCOMPARE(Found(Search("违约金")), Ids({kContract}));
    {
        RawDb raw(m_folder->FaxInfoDbPath());
        // After the rebuild, the table's definition must no longer have the prefix option.
        QVERIFY(!raw.Text("SELECT sql FROM sqlite_master WHERE name='tb_FaxSearch';")
                     .contains("prefix"));
    }
    m_store = std::make_unique<CObjFaxInfoDB>(m_folder->Dir());
    QVERIFY(m_store->SearchIndexState() == FaxSearchIndex::State::Ready);
}

void TestFaxSearch::damagedIndexIsRebuiltAndWritesGoOn()
{
    {
        RawDb raw(m_folder->FaxInfoDbPath());
        // Overwrites every data block after the first with junk bytes.
        QVERIFY(raw.Exec("UPDATE tb_FaxSearch_data SET block=x'ffffffffffffffff' WHERE id>1;"));
    }
    // A write made after the damage must still succeed.
    QVERIFY(m_store->InsertRecvPool(Received(3, kJun1, "021 1234 5678", "新到")));
    QCOMPARE(Found(Search("违约金")), Ids({kContract}));
    QCOMPARE(Found(Search("新到")), Ids({3}));
    RawDb raw(m_folder->FaxInfoDbPath());
    // FTS5's integrity-check command fails on a damaged index, so success here shows the index was
    // made whole again.
    QVERIFY(raw.Exec("INSERT INTO tb_FaxSearch(tb_FaxSearch) VALUES('integrity-check');"));
}

void TestFaxSearch::pagesOfAFax_data()
{
    QTest::addColumn<QList<int>>("readPages");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<QString>("pages"); // page:text, "-" for a page not read
    // The listing runs to the larger of the given page count and the highest page read, so reading
    // page 2 of a one-page fax still lists page 2. With no count and nothing read, the listing is
    // empty.
    QTest::newRow("pages 1 and 3 of 3") << QList<int>{1, 3} << 3 << "1:t1 2:- 3:t3";
    QTest::newRow("none read") << QList<int>{} << 2 << "1:- 2:-";
    QTest::newRow("more read than the fax says") << QList<int>{2} << 1 << "1:- 2:t2";
    QTest::newRow("no pages known") << QList<int>{} << 0 << "";
}

// Each page in order, the ones not read named as such, whatever order they
// were read in.
void TestFaxSearch::pagesOfAFax()
{
    QFETCH(QList<int>, readPages);
    QFETCH(int, pageCount);
    QFETCH(QString, pages);
    FaxSearchIndex& index = m_store->SearchIndex();
    // Pages are written last to first, so the listing's order cannot come from the order of
    // writing. Fax 9 has no row in the store, so page text can be kept for any pool and local id.
    for (auto page = readPages.rbegin(); page != readPages.rend(); ++page)
        QVERIFY(index.SetPageText(POOL_RECV, 9, *page, "t" + std::to_string(*page)));
    QStringList listed;
    const std::vector<FaxSearchIndex::PageText> got = index.PagesOf(POOL_RECV, 9, pageCount);
    for (const FaxSearchIndex::PageText& page : got)
        listed << QStringLiteral("%1:%2").arg(page.page).arg(
            page.read ? QString::fromStdString(page.utf8) : QStringLiteral("-"));
    QCOMPARE(listed.join(' '), pages);
    // AnyRead is true exactly when at least one page had text set.
    QCOMPARE(FaxSearchIndex::AnyRead(got), !readPages.isEmpty());
}

void TestFaxSearch::readTextMadePrintable_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("printable");
    QTest::newRow("plain, Chinese kept")
        << QByteArray("合同 <a&b>\n") << QByteArray("合同 <a&b>\n");
    // CRLF and a lone CR each become one LF.
    QTest::newRow("line ends") << QByteArray("a\r\nb\rc\n") << QByteArray("a\nb\nc\n");
    // Each control character, whether ESC, BEL, tab, NUL or DEL, becomes one space, while the
    // characters between them are kept.
    QTest::newRow("terminal escape and tab")
        << QByteArray("x\x1b]0;title\x07y\tz") << QByteArray("x ]0;title y z");
    // The two-byte UTF-8 C1 control becomes one space. Other two-byte characters, such as the one
    // after "b ", are kept as they are.
    QTest::newRow("C1 control, not other two-byte letters") << QByteArray("a\xc2\x9b"
                                                                          "2Jb \xc2\xa9")
                                                            << QByteArray("a 2Jb \xc2\xa9");
    QTest::newRow("NUL and DEL") << QByteArray("a\0b\x7f", 4) << QByteArray("a b ");
}

void TestFaxSearch::readTextMadePrintable()
{
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, printable);
    QCOMPARE(QByteArray::fromStdString(FaxSearchIndex::Printable(read.toStdString())), printable);
}

QTEST_GUILESS_MAIN(TestFaxSearch)
#include "TestFaxSearch.moc"

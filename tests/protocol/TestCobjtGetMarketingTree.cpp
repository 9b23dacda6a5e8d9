// The marketing tree task against the fake fax server: the regions and
// trades become "MarketingTree.xml" (UTF-8, escaped), and one target's
// numbers are counted.

#include "AccountTaskFixture.h"
#include "CXmlDoc.h"
#include "CobjtGetMarketingTree.h"

#include <map>

namespace
{
using Names = std::vector<std::string>;

// Builds one flagged element per name, in list order, by passing each string's byte length and
// data to Vexo_Line_Set_Country_Info. The same setter is used for provinces, cities and trades as
// well. An empty list gives an empty vector, which is how a country with no provinces gets
// answered.
std::vector<LINE_IE_FLAGGED> Flagged(const Names& names)
{
    std::vector<LINE_IE_FLAGGED> out;
    for (const std::string& name : names)
    {
        LINE_IE_FLAGGED ie;
        Vexo_Line_Set_Country_Info(int32_t(name.size()), name.data(), &ie);
        out.push_back(ie);
    }
    return out;
}

// Fills an element that already exists in an ack, so a handler can echo back the country or
// province that the request asked about.
void SetFlagged(const std::string& text, LINE_IE_FLAGGED* ie)
{
    Vexo_Line_Set_Country_Info(int32_t(text.size()), text.data(), ie);
}

// A server that knows regions and trades (GBK names) and answers each
// request with the given result.
struct RegionServer
{
    // Each of the four handlers captures this and reads the fields only when a request arrives, so
    // tests may fill the lists after construction. For the same reason, this object and the
    // fixture it refers to must both outlive the task's requests.
    RegionServer(AccountTaskFixture& f) : f(f)
    {
        // Sends the whole country list in one answer, with countryResult as its result; a
        // countryResult of 0 makes Reply send garbage instead.
        f.server.OnRequest<LINE_MSG_Fm_Country_Info>(
            [this](const LINE_MSG_Fm_Country_Info&, const FakeFaxRequest& request)
            {
                LINE_MSG_Fm_Country_Info_Ack ack;
                Vexo_Line_Set_Result(uint16_t(countryResult), 0, &ack.result);
                ack.country_info = Flagged(countries);
                Reply(request, ack, countryResult);
            });
        // Provinces are looked up by the asked country's bytes. operator[] inserts an empty list
        // for a country that is not in the map, so an unknown country is answered with 200 and no
        // provinces.
        f.server.OnRequest<LINE_MSG_Fm_Province_Info>(
            [this](const LINE_MSG_Fm_Province_Info& asked, const FakeFaxRequest& request)
            {
                LINE_MSG_Fm_Province_Info_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                SetFlagged(asked.country_info.data, &ack.country_info);
                ack.province_info = Flagged(provinces[asked.country_info.data]);
                Reply(request, ack, 200);
            });
        // Records the country carried by each city request, in arrival order. Cities are then
        // looked up by province alone, so the country in the request does not change the answer.
        f.server.OnRequest<LINE_MSG_Fm_City_Info>(
            [this](const LINE_MSG_Fm_City_Info& asked, const FakeFaxRequest& request)
            {
                cityCountries.push_back(asked.country_info.data);
                LINE_MSG_Fm_City_Info_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                SetFlagged(asked.country_info.data, &ack.country_info);
                SetFlagged(asked.province_info.data, &ack.province_info);
                ack.city_info = Flagged(cities[asked.province_info.data]);
                Reply(request, ack, 200);
            });
        // Mirrors the country handler but uses tradeResult, which lets a test fail the trade step
        // on its own.
        f.server.OnRequest<LINE_MSG_Fm_Vocation_Info>(
            [this](const LINE_MSG_Fm_Vocation_Info&, const FakeFaxRequest& request)
            {
                LINE_MSG_Fm_Vocation_Info_Ack ack;
                Vexo_Line_Set_Result(uint16_t(tradeResult), 0, &ack.result);
                ack.vocation_info = Flagged(trades);
                Reply(request, ack, tradeResult);
            });
    }

    // A result of 0 sends GarbageAnswer's bytes to the requester instead of an ack, so the task
    // gets a reply it cannot decode. Any other value sends the ack, whose result field the caller
    // has already set to that same number.
    template <class Ack> void Reply(const FakeFaxRequest& request, const Ack& ack, int result)
    {
        if (result == 0)
            f.server.SendMessageTo(request.from, AccountTaskFixture::GarbageAnswer(request));
        else
            f.server.Answer(request, ack);
    }

    AccountTaskFixture& f;
    // 0 means "answer with garbage". Any other value is written into the ack's result as is.
    int countryResult = 200;
    int tradeResult = 200;
    Names countries;
    // Keyed by a country's GBK bytes, exactly as they arrive in a province request.
    std::map<std::string, Names> provinces;
    // Keyed by province bytes only, with no country in the key.
    std::map<std::string, Names> cities;
    Names trades;
    // Filled by the city handler, one entry per city request.
    Names cityCountries;
};

// The "N" of every child of the current element with the tag.
Names ChildNames(CXmlDoc& doc, const std::string& tag)
{
    Names out;
    // Restarts the child scan so names are collected from the first matching child. Afterwards the
    // child position is past the last match, which is why callers reset it again before they call
    // FindChildElem.
    doc.ResetChildPos();
    while (doc.FindChildElem(tag))
        out.push_back(doc.GetChildAttrib("N"));
    return out;
}

// Relative name used with ReadFile and WriteFile; XmlLoadFile needs the full path, so AppDir() is
// put in front of the same name.
const QString kTree = QStringLiteral("MarketingTree.xml");
} // namespace

class TestCobjtGetMarketingTree : public QObject
{
    Q_OBJECT

private slots:
    void treeOfOneCountryIsSavedAsUtf8()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        RegionServer server(f);
        const std::string china = Gbk("中国"), gd = Gbk("广东"), js = Gbk("江苏");
        server.countries = {china};
        server.provinces[china] = {gd, js};
        server.cities[gd] = {Gbk("广州"), Gbk("深圳")};
        server.cities[js] = {Gbk("南京"), Gbk("苏州")};
        // Holds the XML special characters <, >, & and ", so the raw file must show escapes and
        // the parsed value must come back unchanged.
        server.trades = {Gbk("餐饮"), "<IT> & \"Co\"", Gbk("物流")};
        f.AddTask(new CobjtGetMarketingTree());
        QVERIFY(f.WaitForIdlePool());

        QCOMPARE(f.events.Count(XEVENT_GET_MARKETING_TREE), 1);
        // The counts show one request of types 3, 4 and 6, and one type-5 request per province: 2
        // here and 40 in the pipelining test. The last request must be type 6.
        QCOMPARE(f.server.RequestCount(LINE_PRO_FM, 3), 1);
        QCOMPARE(f.server.RequestCount(LINE_PRO_FM, 4), 1);
        QCOMPARE(f.server.RequestCount(LINE_PRO_FM, 5), 2);
        QCOMPARE(f.server.RequestCount(LINE_PRO_FM, 6), 1);
        QCOMPARE(f.server.Requests().last().head.msg_type, uint8_t(6));

        const QByteArray file = f.folder.ReadFile(kTree);
        // The file starts with the UTF-8 byte order mark. 广州 appears as UTF-8 but not as its GBK
        // bytes, so names are converted before they are written.
        QVERIFY(file.startsWith("\xEF\xBB\xBF"));
        QVERIFY(file.contains(QStringLiteral("广州").toUtf8()));
        QVERIFY(!file.contains(QByteArray::fromStdString(Gbk("广州"))));
        QVERIFY(file.contains("&lt;IT"));
        QVERIFY(file.contains("&amp; &quot;Co&quot;"));

        CXmlDoc doc;
        QVERIFY(doc.XmlLoadFile(f.folder.AppDir() + "MarketingTree.xml"));
        QVERIFY(doc.XmlFindPath("Root"));
        // The parsed names compare equal to Gbk(...) strings, so reading the file back converts
        // UTF-8 into GBK again.
        QCOMPARE(ChildNames(doc, "Country"), (Names{china}));
        QVERIFY(doc.XmlFindPath("Root.Country"));
        QCOMPARE(ChildNames(doc, "Province"), (Names{gd, js}));
        // ChildNames left the child position at the end, so it is reset before the first Province
        // is selected. IntoElem makes that Province the current element, and FindElem then moves
        // on to its next sibling.
        doc.ResetChildPos();
        QVERIFY(doc.FindChildElem("Province"));
        QVERIFY(doc.IntoElem());
        QCOMPARE(ChildNames(doc, "City"), (Names{Gbk("广州"), Gbk("深圳")}));
        QVERIFY(doc.FindElem("Province"));
        QCOMPARE(ChildNames(doc, "City"), (Names{Gbk("南京"), Gbk("苏州")}));
        QVERIFY(doc.XmlFindPath("Root.Vocation"));
        QCOMPARE(ChildNames(doc, "Name"), server.trades);
    }

    // Both city requests carry China's bytes, even the one for Tokyo under Japan. The server
    // answers Tokyo's request with 新宿, yet the file must not contain it.
    void citiesAreAskedForChinaAndKeptUnderTheFirstCountry()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        RegionServer server(f);
        const std::string china = Gbk("中国"), japan = Gbk("日本"), tokyo = Gbk("东京");
        server.countries = {china, japan};
        server.provinces[china] = {Gbk("广东")};
        server.provinces[japan] = {tokyo};
        server.cities[Gbk("广东")] = {Gbk("广州")};
        server.cities[tokyo] = {Gbk("新宿")};
        server.trades = {"IT"};
        f.AddTask(new CobjtGetMarketingTree());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.events.Count(XEVENT_GET_MARKETING_TREE), 1);
        // "中国" leaves as its GBK bytes, whatever country the province has.
        QCOMPARE(server.cityCountries, (Names{"\xD6\xD0\xB9\xFA", "\xD6\xD0\xB9\xFA"}));

        CXmlDoc doc;
        QVERIFY(doc.XmlLoadFile(f.folder.AppDir() + "MarketingTree.xml"));
        QVERIFY(doc.XmlFindPath("Root"));
        QCOMPARE(ChildNames(doc, "Country"), (Names{china, japan}));
        doc.ResetChildPos();
        // The second FindChildElem moves past China to Japan, the second Country.
        QVERIFY(doc.FindChildElem("Country") && doc.FindChildElem("Country"));
        QVERIFY(doc.IntoElem());
        QCOMPARE(ChildNames(doc, "Province"), (Names{tokyo}));
        QVERIFY(!f.folder.ReadFile(kTree).contains(QStringLiteral("新宿").toUtf8()));
    }

    // With 40 provinces there are 40 city requests. The check at the end requires every call
    // reference to be back in the pool once the task ends.
    void manyProvincesArePipelinedAndAllStored()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        RegionServer server(f);
        const std::string china = Gbk("中国");
        server.countries = {china};
        for (int i = 0; i < 40; ++i)
        {
            const std::string province = "P" + std::to_string(i);
            server.provinces[china].push_back(province);
            server.cities[province] = {province + "-a", province + "-b"};
        }
        server.trades = {"IT"};
        f.AddTask(new CobjtGetMarketingTree());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.server.RequestCount(LINE_PRO_FM, 5), 40);
        QCOMPARE(f.server.RequestCount(LINE_PRO_FM, 6), 1);
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), CobjCallRef::kRefCount);
        CXmlDoc doc;
        QVERIFY(doc.XmlLoadFile(f.folder.AppDir() + "MarketingTree.xml"));
        QVERIFY(doc.XmlFindPath("Root.Country"));
        QVERIFY(doc.IntoElem());
        int provinces = 0;
        // ResetMainPos and FindElem walk the Province siblings. ChildNames only resets the child
        // position, so it does not disturb this outer walk.
        doc.ResetMainPos();
        while (doc.FindElem("Province"))
        {
            const std::string name = doc.GetAttrib("N");
            QCOMPARE(ChildNames(doc, "City"), (Names{name + "-a", name + "-b"}));
            ++provinces;
        }
        QCOMPARE(provinces, 40);
    }

    // A result of 0 means a garbage answer. With withCountry false the country list stays empty.
    // An empty logLine means no log line is checked.
    void failedTreeTimesOutAndLeavesTheFile_data()
    {
        QTest::addColumn<int>("countryResult");
        QTest::addColumn<int>("tradeResult");
        QTest::addColumn<bool>("withCountry");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("no country") << 200 << 200 << false << QString();
        QTest::newRow("countries refused")
            << 500 << 200 << true << QStringLiteral("GetCountryInfoAck error:500");
        QTest::newRow("countries garbage") << 0 << 200 << true << QStringLiteral("解包错误579876");
        // A 201 result fails the tree just as a refusal does, but the test checks no log line for
        // it.
        QTest::newRow("countries 201") << 201 << 200 << true << QString();
        QTest::newRow("trades refused")
            << 200 << 404 << true << QStringLiteral("GetVocationInfoAck error:404");
        QTest::newRow("trades 205") << 200 << 205 << true << QString();
        QTest::newRow("trades garbage") << 200 << 0 << true << QString();
    }
    void failedTreeTimesOutAndLeavesTheFile()
    {
        QFETCH(int, countryResult);
        QFETCH(int, tradeResult);
        QFETCH(bool, withCountry);
        QFETCH(QString, logLine);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        // A file is written before the task runs so that the test can prove a failed task leaves
        // it byte for byte as it was.
        f.folder.WriteFile(kTree, "<Root/>");
        RegionServer server(f);
        server.countryResult = countryResult;
        server.tradeResult = tradeResult;
        if (withCountry)
            server.countries = {Gbk("中国")};
        // Provinces, cities and trades are filled in every row, so the failure in each row comes
        // only from that row's columns.
        server.provinces[Gbk("中国")] = {Gbk("广东")};
        server.cities[Gbk("广东")] = {Gbk("广州")};
        server.trades = {"IT"};
        f.AddTask(new CobjtGetMarketingTree());
        QVERIFY(f.WaitForRequests<LINE_MSG_Fm_Country_Info>());
        // The task must still be in the pool after the answers settle; only the ticks that follow
        // remove it.
        Settle(200);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 1);
        if (!logLine.isEmpty())
            QCOMPARE(f.LogCount(logLine.toUtf8().constData()), 1);
        // Advancing 35 ticks ends the task on its time limit. No event is raised and the old file
        // stays as it was.
        f.Tick(35);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QCOMPARE(f.folder.ReadFile(kTree), QByteArray("<Root/>"));
        QCOMPARE(f.events.Count(XEVENT_GET_MARKETING_TREE), 0);
    }

    void countModeReportsOneTarget_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("events");
        // Only a 200 answer yields a total; 500, 203 and an undecodable answer yield none.
        QTest::newRow("200") << 200 << 1;
        QTest::newRow("refused") << 500 << 0;
        QTest::newRow("203") << 203 << 0;
        QTest::newRow("garbage") << 0 << 0;
    }
    void countModeReportsOneTarget()
    {
        QFETCH(int, result);
        QFETCH(int, events);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        std::vector<LINE_MSG_Fm_People_Count> asked;
        f.server.OnRequest<LINE_MSG_Fm_People_Count>(
            [&](const LINE_MSG_Fm_People_Count& count, const FakeFaxRequest& request)
            {
                asked.push_back(count);
                if (result == 0)
                {
                    f.server.SendMessageTo(request.from,
                                           AccountTaskFixture::GarbageAnswer(request));
                    return;
                }
                LINE_MSG_Fm_People_Count_Ack ack;
                Vexo_Line_Set_Result(uint16_t(result), 0, &ack.result);
                ack.country_info = count.country_info;
                ack.province_info = count.province_info;
                ack.city_info = count.city_info;
                ack.vocation_info = count.vocation_info;
                // The ack echoes all four asked elements and adds a fixed total, so the event can
                // be checked field by field.
                Vexo_Line_Set_Total_Num(4321, &ack.total_num);
                f.server.Answer(request, ack);
            });
        auto* task = new CobjtGetMarketingTree();
        task->m_bCountMode = true;
        // The region string is dot-separated, with an empty segment after the country and a
        // trailing dot. The request must still carry 中国, 广东 and 广州 as country, province and city.
        task->m_strRegion = Gbk("中国..广东.广州.");
        task->m_strVocation = Gbk("餐饮");
        f.AddTask(task);
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].country_info.data, Gbk("中国"));
        QCOMPARE(asked[0].province_info.data, Gbk("广东"));
        QCOMPARE(asked[0].city_info.data, Gbk("广州"));
        QCOMPARE(asked[0].vocation_info.data, Gbk("餐饮"));
        QCOMPARE(int(f.events.totals.size()), events);
        if (events)
        {
            QCOMPARE(f.events.totals[0].m_strCity, Gbk("广州"));
            QCOMPARE(f.events.totals[0].m_strVocation, Gbk("餐饮"));
            QCOMPARE(f.events.totals[0].m_nTotal, 4321);
        }
    }

    // No handler is registered for People_Count, so the request gets no answer. Thirty-five ticks
    // remove the task without reporting any total.
    void silentCountEndsOnTheTimeLimit()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        auto* task = new CobjtGetMarketingTree();
        task->m_bCountMode = true;
        task->m_strRegion = "a.b.c.";
        f.AddTask(task);
        QVERIFY(f.WaitForRequests<LINE_MSG_Fm_People_Count>());
        f.Tick(35);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QVERIFY(f.events.totals.empty());
    }
};

QTEST_GUILESS_MAIN(TestCobjtGetMarketingTree)
#include "TestCobjtGetMarketingTree.moc"

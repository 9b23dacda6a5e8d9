/*
 * Reads the marketing lists from the XML file in the data folder, and asks the hub for fresh lists
 * or for target counts by queuing tasks. It observes the hub's subject from construction to
 * destruction. Its two answer events become signals. The region tree is read recursively, one
 * level name per depth: Country, then Province, then City.
 */
#include "MarketingControl.h"

#include "AppDir.h"
#include "CObjMain.h"
#include "CObjSubject.h"
#include "CXmlDoc.h"
#include "CobjtGetMarketingTree.h"
#include "Constants.h"
#include "GbkCodec.h"
#include "XEvents.h"

namespace
{
QString Text(const std::string& gbk)
{
    return GbkCodec::ToUnicode(gbk);
}

// The children of the current element named name, each with its own
// children below it (named by the names that follow).
std::vector<MarketingRegion> ReadRegions(CXmlDoc& xml, const char* const* names)
{
    std::vector<MarketingRegion> regions;
    // The null after "City" ends the recursion, so each city gets an empty below.
    if (*names == nullptr)
        return regions;
    while (xml.FindChildElem(*names))
    {
        MarketingRegion region{Text(xml.GetChildAttrib("N")), {}};
        // The found child becomes the current element, so the next level is searched under it.
        // OutOfElem returns to the parent before the next sibling is sought.
        xml.IntoElem();
        region.below = ReadRegions(xml, names + 1);
        xml.OutOfElem();
        regions.push_back(std::move(region));
    }
    return regions;
}
} // namespace

bool operator==(const MarketingRegion& a, const MarketingRegion& b)
{
    return a.name == b.name && a.below == b.below;
}

bool operator==(const MarketingLists& a, const MarketingLists& b)
{
    return a.countries == b.countries && a.trades == b.trades;
}

MarketingControl::MarketingControl(CObjMain& hub, QObject* parent) : QObject(parent), m_hub(hub)
{
    // This is paired with Detach in the destructor, so the observer is attached exactly as long as
    // the object lives.
    m_hub.GetSubject()->Attach(this);
}

MarketingControl::~MarketingControl()
{
    m_hub.GetSubject()->Detach(this);
}

MarketingLists MarketingControl::KeptLists() const
{
    static const char* const kLevels[] = {"Country", "Province", "City", nullptr};
    MarketingLists lists;
    CXmlDoc xml;
    if (!xml.XmlLoadFile(GetDataDir() + FILE_MARKETING_TREE))
        return lists;
    // Countries are read only when Root.Country exists. The position then goes back to Root, so
    // ReadRegions finds the Country elements as its children.
    if (xml.XmlFindPath("Root.Country") && xml.XmlFindPath("Root"))
        lists.countries = ReadRegions(xml, kLevels);
    if (xml.XmlFindPath("Root.Vocation"))
    {
        // The empty entry is added only when Root.Vocation exists. A file without it leaves trades
        // with no entries at all.
        lists.trades << QString();
        while (xml.FindChildElem("Name"))
            lists.trades << Text(xml.GetChildAttrib("N"));
    }
    return lists;
}

void MarketingControl::AskLists()
{
    m_hub.AddTask(new CobjtGetMarketingTree);
}

void MarketingControl::AskCount(const BASE_MARKET_& target)
{
    auto* task = new CobjtGetMarketingTree;
    task->m_bCountMode = true;
    // Each part is followed by a dot. For example, country "A" with an empty province and an empty
    // city gives "A...".
    task->m_strRegion =
        GbkCodec::FromUnicode(target.strCountry + QLatin1Char('.') + target.strProvince +
                              QLatin1Char('.') + target.strCity + QLatin1Char('.'));
    task->m_strVocation = GbkCodec::FromUnicode(target.strVocation);
    m_hub.AddTask(task);
}

void MarketingControl::UpdateObserver(CXEvent* event)
{
    if (event->GetType() == XEVENT_MARKET_NUM_TOTAL)
    {
        // The cast rests on the type check above.
        const auto* total = static_cast<XMarketNumTotalEvent*>(event);
        BASE_MARKET_ answer;
        answer.strCountry = Text(total->m_strCountry);
        answer.strProvince = Text(total->m_strProvince);
        answer.strCity = Text(total->m_strCity);
        answer.strVocation = Text(total->m_strVocation);
        answer.nNumCount = total->m_nTotal;
        emit countAnswered(answer);
    }
    else if (event->GetType() == XEVENT_GET_MARKETING_TREE)
        emit listsUpdated();
}

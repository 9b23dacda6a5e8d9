#pragma once

#include "CInterfaceObserver.h"
#include "STU_dlgCreateData.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class CObjMain;

// A region marketing targets are chosen from: a country with its
// provinces, a province with its cities.
struct MarketingRegion
{
    QString name;
    std::vector<MarketingRegion> below;
};
bool operator==(const MarketingRegion& a, const MarketingRegion& b);

// The regions and trades the server offers marketing targets in.
struct MarketingLists
{
    std::vector<MarketingRegion> countries;
    // The trades, an empty one first for every trade; none at all when the
    // server gave no list of trades.
    QStringList trades;
};
bool operator==(const MarketingLists& a, const MarketingLists& b);

// The marketing targets' lists and counts, asked of the server. The lists
// are kept in "MarketingTree.xml" of the program's data folder between
// runs. Answers come as the hub's events and leave here as signals, inside
// the event's delivery. GUI thread.
class MarketingControl : public QObject, public CInterfaceObserver
{
    Q_OBJECT

public:
    explicit MarketingControl(CObjMain& hub, QObject* parent = nullptr);
    ~MarketingControl() override;

    // The lists as last kept; empty ones when none are.
    MarketingLists KeptLists() const;
    // Asks the server for the lists afresh; listsUpdated answers once they
    // are kept.
    void AskLists();
    // Asks how many fax numbers the target has; countAnswered answers.
    void AskCount(const BASE_MARKET_& target);

    void UpdateObserver(CXEvent* event) override;

signals:
    void listsUpdated();
    // The target with the number of its fax numbers (0: none).
    void countAnswered(const BASE_MARKET_& answer);

private:
    CObjMain& m_hub;
};

#pragma once

#include "CInterfaceTask.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class CXmlDoc;

// Serves the marketing target picker in one of two modes.
//
// Tree mode asks for the countries, the provinces of each country, the
// cities of each province and the trades, builds "MarketingTree.xml" in the
// program folder from the answers (Root/Country/Province/City and
// Root/Vocation/Name, every name in the attribute "N") and posts
// XgetMarketingTreeEvent. City requests are pipelined: one more on every
// completed socket write and after every city answer. Only the final trade
// answer saves the file; any failure leaves the task to its time limit and
// the file as it was.
//
// Count mode asks how many fax numbers one target (country, province, city,
// trade) has and posts XMarketNumTotalEvent.
class CobjtGetMarketingTree : public CInterfaceTask
{
public:
    CobjtGetMarketingTree();
    ~CobjtGetMarketingTree() override;

    bool m_bCountMode = false;
    std::string m_strRegion;   // count mode: "country.province.city."
    std::string m_strVocation; // count mode: the trade

protected:
    void Process(int kind, void* data, int length) override;

private:
    void OnCountries(const uint8_t* message, int length);
    void OnProvinces(const uint8_t* message, int length);
    void OnCities(const uint8_t* message, int length);
    void OnVocations(const uint8_t* message, int length);
    void OnPeopleCount(const uint8_t* message, int length);

    void SendCountryRequest();
    void SendProvinceRequest();
    void SendCityRequest();
    void SendVocationRequest();
    void SendPeopleCountRequest();
    int NewCallRef();
    bool CanPipeline() const;

    std::list<std::string> m_listCountry;  // countries whose provinces are still to be asked for
    std::list<std::string> m_listProvince; // provinces whose cities are still to be asked for
    std::unique_ptr<CXmlDoc> m_pXml;
    bool m_bCityPhase = false;
    int16_t m_nLastCallRef = -1; // the latest city or trade request
};

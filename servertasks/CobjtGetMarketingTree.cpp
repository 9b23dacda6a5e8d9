/*
 * Builds the marketing directory tree in an XML document, or, in count mode, asks for one people
 * count. The tree is filled in a chain: the country list, then one province request per country,
 * city requests for those provinces, and finally the vocations. After the vocations the tree is
 * saved to the data directory, an XgetMarketingTreeEvent is posted and the task ends. Each answer
 * handler keeps the rows of a partial answer but holds the call reference until the final OK part
 * arrives. Only that final part moves the chain on.
 */
#include "CobjtGetMarketingTree.h"

#include "AppDir.h"
#include "CXmlDoc.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "Constants.h"
#include "LocalText.h"
#include "StrUtil.h"
#include "TaskRequest.h"
#include "WriteLog.h"
#include "XEvents.h"

#include <vector>

namespace
{
// Each text a request carries passes through a 500-byte buffer.
constexpr size_t kMaxRequestText = 499;
// The attribute in which every tree element keeps its name; FindNamedElem and PlaceCountry match
// on it.
const char* const kName = "N";

// Names the next element of the tag on the current level (the level's first
// when first is set), adding one after the current element when there is no
// further one.
void NameNextElem(CXmlDoc& doc, const std::string& tag, const std::string& name, bool first)
{
    // With first set, the scan restarts at the level's start, so an answer's names overwrite the
    // existing elements in order. For example, a level holding A, B, C given X, Y becomes X, Y, C.
    if (first)
        doc.ResetMainPos();
    // When the level runs out of elements of this tag, a new one is added, so a longer list grows
    // the level.
    if (!doc.FindElem(tag))
        doc.AddElem(tag);
    doc.SetAttrib(kName, name);
}

// Moves to the first element of the tag on the current level named name.
bool FindNamedElem(CXmlDoc& doc, const std::string& tag, const std::string& name)
{
    // The search is linear from the level's first element; on a miss nothing is renamed and false
    // is returned.
    doc.ResetMainPos();
    while (doc.FindElem(tag))
    {
        if (doc.GetAttrib(kName) == name)
            return true;
    }
    return false;
}

// Names the next country element that is unnamed or has that name already,
// searching forward; adds one when there is none.
void PlaceCountry(CXmlDoc& doc, const std::string& name, bool first)
{
    if (first)
        doc.ResetMainPos();
    // Unlike NameNextElem, a country already named differently is passed over rather than
    // overwritten, so it keeps its place in the tree.
    while (doc.FindElem("Country"))
    {
        const std::string current = doc.GetAttrib(kName);
        if (current.empty() || current == name)
        {
            doc.SetAttrib(kName, name);
            return;
        }
    }
    doc.AddElem("Country");
    doc.SetAttrib(kName, name);
}

// Every text a request carries goes through here, so none exceeds kMaxRequestText bytes.
void SetRequestText(int (*setter)(int32_t, const char*, LINE_IE_FLAGGED*), const std::string& text,
                    LINE_IE_FLAGGED* ie)
{
    SetText(setter, CutGbkText(text, kMaxRequestText), ie);
}

// Removes the element it returns; callers must check that the list is not empty first, as both
// request senders do.
std::string TakeFront(std::list<std::string>& list)
{
    std::string front = std::move(list.front());
    list.pop_front();
    return front;
}
} // namespace

// The document is owned by the task for its whole life, and every tree answer writes into it.
CobjtGetMarketingTree::CobjtGetMarketingTree()
    : CInterfaceTask(TASK_GET_MARKETING_TREE), m_pXml(std::make_unique<CXmlDoc>())
{
}

CobjtGetMarketingTree::~CobjtGetMarketingTree() = default;

void CobjtGetMarketingTree::Process(int kind, void* data, int length)
{
    // In count mode only the people-count request is sent; otherwise the chain starts with the
    // countries.
    if (kind == TASK_CALL_START)
    {
        if (m_bCountMode)
            SendPeopleCountRequest();
        else
            SendCountryRequest();
        return;
    }
    if (kind == TASK_CALL_IDLE)
    {
        // Idle turns add further city requests while the city phase is on and spare references
        // remain. SendCityRequest clears the phase once the provinces run out.
        if (m_bCityPhase && GetCallRefPool()->HasEnoughFree())
            SendCityRequest();
        return;
    }
    const auto* message = static_cast<const uint8_t*>(data);
    LINE_MSG_HEAD head;
    // Anything other than a message with a readable head is ignored.
    if (kind != TASK_CALL_MESSAGE || !Vexo_Line_Get_Head(message, length, &head))
        return;
    switch (head.msg_type)
    {
    case LINE_MSG_Fm_Country_Info_Ack::kMsgType:
        OnCountries(message, length);
        break;
    case LINE_MSG_Fm_Province_Info_Ack::kMsgType:
        OnProvinces(message, length);
        break;
    case LINE_MSG_Fm_City_Info_Ack::kMsgType:
        OnCities(message, length);
        break;
    case LINE_MSG_Fm_Vocation_Info_Ack::kMsgType:
        OnVocations(message, length);
        break;
    case LINE_MSG_Fm_People_Count_Ack::kMsgType:
        OnPeopleCount(message, length);
        break;
    default:
        break;
    }
}

int CobjtGetMarketingTree::NewCallRef()
{
    return GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID);
}

bool CobjtGetMarketingTree::CanPipeline() const
{
    return Host().IsSocketIdle() && GetCallRefPool()->HasEnoughFree();
}

// ---- requests

void CobjtGetMarketingTree::SendCountryRequest()
{
    LINE_MSG_Fm_Country_Info request;
    SetRequestHead(NewCallRef(), request);
    SendRequest(Host(), request);
}

void CobjtGetMarketingTree::SendProvinceRequest()
{
    if (m_listCountry.empty())
        return;
    LINE_MSG_Fm_Province_Info request;
    SetRequestHead(NewCallRef(), request);
    // One country per request: TakeFront removes it, and the next country is asked for only once
    // the city walk has drained its provinces.
    SetRequestText(Vexo_Line_Set_Country_Info, TakeFront(m_listCountry), &request.country_info);
    SendRequest(Host(), request);
}

void CobjtGetMarketingTree::SendCityRequest()
{
    if (m_listProvince.empty())
    {
        m_bCityPhase = false;
        return;
    }
    LINE_MSG_Fm_City_Info request;
    const int ref = NewCallRef();
    // Recorded so that OnCities can tell the answer to the most recently sent city request. Only
    // that answer moves the walk on to the next country or to the vocations.
    m_nLastCallRef = int16_t(ref);
    SetRequestHead(ref, request);
    // The server keeps cities for the home country only.
    SetRequestText(Vexo_Line_Set_Country_Info, LocalText("中国"), &request.country_info);
    SetRequestText(Vexo_Line_Set_Province_Info, TakeFront(m_listProvince), &request.province_info);
    SendRequest(Host(), request);
}

void CobjtGetMarketingTree::SendVocationRequest()
{
    LINE_MSG_Fm_Vocation_Info request;
    const int ref = NewCallRef();
    m_nLastCallRef = int16_t(ref);
    SetRequestHead(ref, request);
    SendRequest(Host(), request);
}

void CobjtGetMarketingTree::SendPeopleCountRequest()
{
    std::vector<std::string> region;
    // Missing parts become empty texts after the resize to three. For example, "A.B" gives country
    // A, province B and an empty city; parts beyond the third are dropped.
    SplitString(m_strRegion, ".", region);
    region.resize(3);
    LINE_MSG_Fm_People_Count request;
    SetRequestHead(NewCallRef(), request);
    SetRequestText(Vexo_Line_Set_Country_Info, region[0], &request.country_info);
    SetRequestText(Vexo_Line_Set_Province_Info, region[1], &request.province_info);
    SetRequestText(Vexo_Line_Set_City_Info, region[2], &request.city_info);
    SetRequestText(Vexo_Line_Set_Vocation_Info, m_strVocation, &request.vocation_info);
    SendRequest(Host(), request);
}

// ---- answers

void CobjtGetMarketingTree::OnCountries(const uint8_t* message, int length)
{
    LINE_MSG_Fm_Country_Info_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
    {
        WriteLog(2, "%s", LocalText("解包错误579876"));
        return;
    }
    const int result = ack.result.result_code;
    // An error frees the reference and logs, but the task is not ended here.
    if (result > LINE_RESULT_TOLERATED_LAST)
    {
        GetCallRefPool()->FreeCallRef(ack.head.callref);
        WriteLog(2, "GetCountryInfoAck error:%d", result);
        return;
    }
    // An empty country list returns without freeing the reference or asking for provinces.
    if (ack.country_info.empty())
        return;
    m_pXml->XmlCreatePath("Root.Country");
    bool first = true;
    // Each name is also queued in m_listCountry, in answer order, for the province requests.
    for (const LINE_IE_FLAGGED& country : ack.country_info)
    {
        m_listCountry.push_back(country.data);
        PlaceCountry(*m_pXml, country.data, first);
        first = false;
    }
    // A tolerated non-OK result means more parts follow on the same reference. That reference
    // stays held and provinces are asked for only after the final OK part.
    if (result != LINE_RESULT_OK)
        return;
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    SendProvinceRequest();
}

void CobjtGetMarketingTree::OnProvinces(const uint8_t* message, int length)
{
    LINE_MSG_Fm_Province_Info_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
    {
        WriteLog(2, "%s", LocalText("Vexo_Line_Unpack_Msg_Fm_Province_Info_Ack 解包错误"));
        return;
    }
    const int result = ack.result.result_code;
    if (result > LINE_RESULT_TOLERATED_LAST)
    {
        GetCallRefPool()->FreeCallRef(ack.head.callref);
        WriteLog(2, "GetProvinceInfoAck error:%d", result);
        return;
    }
    // Provinces attach under the country element named in the answer. If no such element exists,
    // they are neither stored in the tree nor queued for city requests.
    if (m_pXml->XmlFindPath("Root.Country") &&
        FindNamedElem(*m_pXml, "Country", ack.country_info.data))
    {
        m_pXml->IntoElem();
        bool first = true;
        for (const LINE_IE_FLAGGED& province : ack.province_info)
        {
            m_listProvince.push_back(province.data);
            NameNextElem(*m_pXml, "Province", province.data, first);
            first = false;
        }
    }
    if (result != LINE_RESULT_OK)
        return;
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    if (CanPipeline())
    {
        m_bCityPhase = true;
        SendCityRequest();
    }
}

void CobjtGetMarketingTree::OnCities(const uint8_t* message, int length)
{
    LINE_MSG_Fm_City_Info_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
    {
        WriteLog(2, "Vexo_Line_Unpack_Msg_Fm_City_Info_Ack ERROR");
        return;
    }
    const int ref = ack.head.callref;
    GetCallRefPool()->DelayCallRef(ref);
    const int result = ack.result.result_code;
    if (result > LINE_RESULT_TOLERATED_LAST)
    {
        GetCallRefPool()->FreeCallRef(ref);
        WriteLog(2, "GetCityInfoAck %d", result);
        return;
    }
    // Cities are kept under the provinces of the first country only.
    if (m_pXml->XmlFindPath("Root.Country"))
    {
        m_pXml->IntoElem();
        if (FindNamedElem(*m_pXml, "Province", ack.province_info.data))
        {
            m_pXml->IntoElem();
            bool first = true;
            for (const LINE_IE_FLAGGED& city : ack.city_info)
            {
                NameNextElem(*m_pXml, "City", city.data, first);
                first = false;
            }
        }
    }
    if (result != LINE_RESULT_OK)
        return;
    GetCallRefPool()->FreeCallRef(ref);
    if (!CanPipeline())
        return;
    // Only the answer to the last city request advances the walk. With provinces exhausted, a
    // remaining country gets its province request; with none left, the vocations, the final step,
    // are asked for.
    if (ref == m_nLastCallRef)
    {
        if (m_listProvince.empty() && m_listCountry.empty())
            SendVocationRequest();
        else if (m_listProvince.empty())
            SendProvinceRequest();
    }
    // While provinces remain, each city answer sends one more city request, beside the ones idle
    // turns send.
    if (!m_listProvince.empty())
        SendCityRequest();
}

void CobjtGetMarketingTree::OnVocations(const uint8_t* message, int length)
{
    LINE_MSG_Fm_Vocation_Info_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
        return;
    const int result = ack.result.result_code;
    if (result > LINE_RESULT_TOLERATED_LAST)
    {
        GetCallRefPool()->FreeCallRef(ack.head.callref);
        WriteLog(2, "GetVocationInfoAck error:%d", result);
        return;
    }
    // Vocations are stored as Name elements under Root.Vocation.
    m_pXml->XmlCreatePath("Root.Vocation.Name");
    bool first = true;
    for (const LINE_IE_FLAGGED& vocation : ack.vocation_info)
    {
        NameNextElem(*m_pXml, "Name", vocation.data, first);
        first = false;
    }
    if (result != LINE_RESULT_OK)
        return;
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    // A save failure is only logged: the event is still posted and the task still ends.
    if (!m_pXml->XmlSaveFile(GetDataDir() + FILE_MARKETING_TREE))
        WriteLog(1, "%s", LocalText("营销目录保存失败"));
    XgetMarketingTreeEvent event;
    Host().Notify(&event);
    EndTask();
}

void CobjtGetMarketingTree::OnPeopleCount(const uint8_t* message, int length)
{
    LINE_MSG_Fm_People_Count_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) == 1)
    {
        GetCallRefPool()->FreeCallRef(ack.head.callref);
        const int result = ack.result.result_code;
        // Only an OK result posts the total. The task ends after any answer, including a partial
        // one or one that fails to unpack.
        if (result > LINE_RESULT_TOLERATED_LAST)
            WriteLog(2, "GetPeopleCountAck error:%d", result);
        if (result == LINE_RESULT_OK)
        {
            XMarketNumTotalEvent event(ack.country_info.data, ack.province_info.data,
                                       ack.city_info.data, ack.vocation_info.data,
                                       int(ack.total_num.value));
            Host().Notify(&event);
        }
    }
    EndTask();
}

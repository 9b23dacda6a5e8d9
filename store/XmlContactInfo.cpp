#include "XmlContactInfo.h"

#include <cstring>

void XML_CONTACT_INFO::SetFaxNum(const std::string& value)
{
    // Walked character by character: the full-width space A1 A1 must not be
    // found across two GBK characters (B0 A1 A1 A2 is two characters).
    m_strFaxNum.clear();
    for (size_t i = 0; i < value.size(); ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(value[i]);
        if (byte >= 0x81 && i + 1 < value.size())
        {
            const bool fullWidthSpace =
                byte == 0xA1 && static_cast<unsigned char>(value[i + 1]) == 0xA1;
            if (!fullWidthSpace)
                m_strFaxNum.append(value, i, 2);
            ++i;
            continue;
        }
        if (byte == 0 || std::strchr("- \t()", value[i]) == nullptr)
            m_strFaxNum += value[i];
    }
}

/*
 * Holds one contact of the older XML address book as GBK strings, with a getter that returns a
 * copy and a setter for each field, plus two ints that start at 0. Only SetFaxNum does more than
 * store. It walks the value one GBK character at a time: a byte of 0x81 or more is copied together
 * with the byte after it, and only the pair A1 A1 is dropped. Single bytes "-", space, tab and
 * parentheses are dropped, and every other byte is kept.
 */
#pragma once

#include <string>

// One contact of the older XML address book, texts in GBK. The fax number is
// kept normalised: SetFaxNum drops the separators people type between digits.
class XML_CONTACT_INFO
{
public:
    std::string GetName() const { return m_strName; }
    std::string GetFaxNum() const { return m_strFaxNum; }
    std::string GetCellPhone() const { return m_strCellPhone; }
    std::string GetEMail() const { return m_strEMail; }
    std::string GetCorpName() const { return m_strCorpName; }
    std::string GetCorpAdrs() const { return m_strCorpAdrs; }
    std::string GetPostCode() const { return m_strPostCode; }
    std::string GetCorpPhone() const { return m_strCorpPhone; }
    std::string GetRemarks() const { return m_strRemarks; }
    std::string GetGroupName() const { return m_strGroupName; }
    std::string GetDepartment() const { return m_strDepartment; }
    std::string GetHomepage() const { return m_strHomepage; }
    std::string GetPrincipalship() const { return m_strPrincipalship; }
    int GetAttrib() const { return m_nAttrib; }
    int GetFlags() const { return m_nFlags; }

    void SetName(const std::string& value) { m_strName = value; }
    // Removes "-", blanks, tabs, the full-width space and parentheses.
    void SetFaxNum(const std::string& value);
    void SetCellPhone(const std::string& value) { m_strCellPhone = value; }
    void SetEMail(const std::string& value) { m_strEMail = value; }
    void SetCorpName(const std::string& value) { m_strCorpName = value; }
    void SetCorpAdrs(const std::string& value) { m_strCorpAdrs = value; }
    void SetPostCode(const std::string& value) { m_strPostCode = value; }
    void SetCorpPhone(const std::string& value) { m_strCorpPhone = value; }
    void SetRemarks(const std::string& value) { m_strRemarks = value; }
    void SetGroupName(const std::string& value) { m_strGroupName = value; }
    void SetDepartment(const std::string& value) { m_strDepartment = value; }
    void SetHomepage(const std::string& value) { m_strHomepage = value; }
    void SetPrincipalship(const std::string& value) { m_strPrincipalship = value; }
    void SetAttrib(int value) { m_nAttrib = value; }
    void SetFlags(int value) { m_nFlags = value; }

private:
    std::string m_strName;
    // Written only by SetFaxNum, so it holds the number without its separators. "(010) 1234-5678"
    // becomes "01012345678".
    std::string m_strFaxNum;
    std::string m_strCellPhone;
    std::string m_strEMail;
    std::string m_strCorpName;
    std::string m_strCorpAdrs;
    std::string m_strPostCode;
    std::string m_strCorpPhone;
    std::string m_strRemarks;
    std::string m_strGroupName;
    std::string m_strDepartment;
    std::string m_strHomepage;
    std::string m_strPrincipalship;
    int m_nAttrib = 0;
    int m_nFlags = 0;
};

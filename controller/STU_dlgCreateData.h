#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

// One marketing target: a region and a trade, with its counts.
struct BASE_MARKET_
{
    QString strCountry;
    QString strProvince; // may be empty
    QString strCity;     // may be empty
    QString strVocation; // empty: every trade
    int nNumCount = 0;
    int nSendNum = 0;
    int nSuccessNum = 0;
};

// What the compose window hands to the controller, and what openers fill
// before a compose window exists. A plain value, copied member by member.
struct STU_dlgCreateData
{
    // Pool type of the stored fax the window was opened from; 0xffff for a new fax.
    int nPoolType = 0xffff;
    // Local id of that fax; 0 for a new fax. With pool type 4: edited in place.
    uint32_t uLocalSeq = 0;
    int nOldTimeFix = 0; // timed-send time of the source fax, 0 for none
    int nTimeFix = 0;    // timed-send time chosen in the window, 0 = at once
    bool bSecret = false;
    QString strCalled;  // recipients text as shown: name<number>; ...
    QString strSubject; // "无主题" when left empty
    QString strAccessoryMd5;
    QStringList lstAccessory;
    QStringList lstNumber;            // digits only, taken from strCalled
    QVector<BASE_MARKET_> arrMarkObj; // non-empty: a marketing fax
    int nMoneyTotal = 0;              // stop once charges reach this many fen; 0 not set
    int nSuccessTotal = 0;            // stop after this many successes; 0 not set
    int nServerCovSeq = 0;
    int8_t cServerCovState = 0;
    QString strCoverName; // cover page template; empty: no cover
    QString strCoverNote; // the cover's 备注
    // Refusals go to the command line: in Chinese and English, as its
    // other refusals are.
    bool bRefusalsBilingual = false;
};

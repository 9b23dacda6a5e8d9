#pragma once

#include "FaxSearchQuery.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

// The search field above the fax list with its filters: box, date range and
// direction. Every change of the words or a filter is announced at once, so
// results follow the typing; Esc empties the field and drops the filters.
class FaxSearchBar : public QWidget
{
    Q_OBJECT

public:
    explicit FaxSearchBar(QWidget* parent = nullptr);

    // The search the field and filters describe (dates as local days).
    FaxSearchQuery Query() const;
    // True when words are typed or a filter narrows the faxes: a search is
    // then shown instead of the box's list.
    bool IsActive() const;
    QLineEdit* WordsField() const { return m_pWords; }

public slots:
    void FocusWords();
    void Clear();

signals:
    void Changed();

private:
    void AddBoxChoices();
    void AddDateRange();

    QLineEdit* m_pWords = nullptr;
    QComboBox* m_pBox = nullptr;
    QCheckBox* m_pDated = nullptr;
    QDateEdit* m_pFrom = nullptr;
    QDateEdit* m_pTo = nullptr;
    QComboBox* m_pDirection = nullptr;
};

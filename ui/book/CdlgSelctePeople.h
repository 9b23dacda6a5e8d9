#pragma once

#include <QDialog>

class AddressBookControl;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class XQTreeWidget;

class Ui_CdlgSelctePeople
{
public:
    void setupUi(QDialog* dialog);

    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* combo_Groupview = nullptr;
    XQTreeWidget* tree_Book = nullptr;
    XQTreeWidget* tree_Select = nullptr;
    QPushButton* btn_AddSelPeople = nullptr;
    QPushButton* btn_RemoveSelPeople = nullptr;
    QPushButton* btn_AddAll = nullptr;
    QPushButton* btn_RemoveAll = nullptr;
    QPushButton* btn_Ok = nullptr;
    QPushButton* btn_Cancel = nullptr;
};

class CdlgSelctePeople;
// The picker open at the moment; null when none is.
extern CdlgSelctePeople* g_pSelectPeople;

// Picks fax recipients from the personal address book for the compose
// window: a group on the left, the picked recipients on the right. exec()
// gives 2 when confirmed, 0 otherwise.
class CdlgSelctePeople : public QDialog
{
    Q_OBJECT
public:
    CdlgSelctePeople(const AddressBookControl& book, QWidget* parent);
    ~CdlgSelctePeople() override;

    // The right list from a recipients text, one row per item.
    void SetSelected(const QString& text);
    // The right list as a recipients text.
    QString GetSelected() const;

    Ui_CdlgSelctePeople ui;
    QTreeWidget* m_pGroupTree = nullptr;

private slots:
    void Ctl_AddPeople();
    void Ctl_RemoveSelPeople();
    void Ctl_AddAll();
    void Ctl_RemoveAll();
    void Ctl_Ok();
    void Ctl_Cancel();
    void ShowGroupView(QTreeWidgetItem* ptreeParentGp, int GroupID);
    void Ctl_currentIndexChanged(QString text);
    void Ctl_SelectionChangedBook();
    void Ctl_SelectionChangedSelect();

private:
    void LoadGroupCombo();
    void AddEntry(const QTreeWidgetItem* contact);
    bool IsSelected(const QString& entry) const;

    const AddressBookControl& m_book;
};

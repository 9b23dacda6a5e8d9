#pragma once

#include "BookTypes.h"

#include <QMainWindow>

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AddressBookControl;
class CObjControl;
class ContactImportJob;
struct ContactImportReport;
class QAction;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

class Ui_CdlgAddressBook
{
public:
    void setupUi(QMainWindow* window);

    QAction* CtlAddPeople = nullptr;
    QAction* CtlTbarSeeOrModifyPeople = nullptr;
    QAction* CtlTbarDelPeople = nullptr;
    QAction* CtlTbarAddGroup = nullptr;
    QAction* CtlTbarDelGroup = nullptr;
    QAction* CtlTbarCreateFax = nullptr;
    QAction* action_ImportAddress = nullptr;
    QAction* action_ExportGroup = nullptr;
    QAction* action_ExportAll = nullptr;
    QAction* action_GroupRename = nullptr;
    QAction* action_MoveGpToGroup = nullptr;
    QAction* action_MoveToGroup = nullptr;
    QAction* action_CopyToGroup = nullptr;
    QAction* action_SeePeople = nullptr;
    QToolBar* toolBar = nullptr;
    QLabel* label = nullptr;
    QLineEdit* edt_Sreach = nullptr;
    QPushButton* btn_Sreach = nullptr;
    QTreeWidget* tree_PeopleGroup = nullptr;
    QTreeWidget* tree_PeopleList = nullptr;
    QStatusBar* statusbar = nullptr;
};

// The user's fax contacts: the group tree of the personal book on the left,
// the contacts of the current group (or of a search) on the right. One
// address book at a time: a second one marks itself "NoFirst" and closes.
class CdlgAddressBook : public QMainWindow
{
    Q_OBJECT
public:
    CdlgAddressBook(AddressBookControl& book, QWidget* parent);
    ~CdlgAddressBook() override;
    // The controller the compose windows it opens store their faxes with.
    void SetControl(CObjControl* control);

    // The open address book, or null.
    static CdlgAddressBook* OpenBook() { return s_pOpenBook; }

    int GetCurGroupID() const;
    int GetCurBookType() const;
    int GetCurPeopleID() const;
    QString GetCurGroupName() const;
    // The recipients text of the selected contacts, in selection order.
    QString SelectedRecipients() const;
    // Imports the contacts of a CSV, spreadsheet or vCard file into the
    // current group of the personal book and shows what became of every
    // row (CdlgImportReport); a file that gives nothing is told in a box.
    // The file is read and stored off the window's thread, its progress
    // shown with a way to cancel; files given meanwhile follow in turn.
    void ImportFile(const QString& path);
    // Whether an import is under way or waiting.
    bool IsImporting() const { return m_pImport != nullptr || !m_pendingImports.isEmpty(); }

    Ui_CdlgAddressBook ui;

public slots:
    void Ctl_AddPeople();
    void Ctl_DelGroup();
    void Ctl_SeeOrModifyPeople();
    void Ctl_DelPeople();
    void Ctl_AddGroup();
    void Ctl_CreateFax();
    void Ctl_ChangeGrouping(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void Ctl_itemDoubleClicked(QTreeWidgetItem*, int);
    void Ctl_Search();
    void Ctl_ImportPeople();
    void Ctl_ExportGroup();
    void Ctl_ExportAll();
    void ShowGroupView(QTreeWidgetItem* ptreeParentGp, int GroupID);
    void Ctl_GroupItemClicked(QTreeWidgetItem* item, int column);
    void Ctl_ListItemClicked(QTreeWidgetItem* item, int column);
    void act_GroupRename();
    void SetUserCtlViewToolbar_(bool isEnble, int ButtonPos[], uint arrSize);
    void Ctl_MoveToGroup();
    void Ctl_CopyToGroup();
    void act_MoveGpToGroup();
    void Ctl_SelectionChanged();
    void act_StatebarChange(QString message);
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    // A contact file dropped on the window is imported into the current group.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void StartImport(const QString& path, int groupID);
    void ShowImportResult(const QString& path, const ContactImportReport& report);

    AddressBookControl& m_book;
    QPointer<CObjControl> m_pControl;
    // The import under way and the files given meanwhile with their groups.
    std::unique_ptr<ContactImportJob> m_pImport;
    QPointer<QProgressDialog> m_pImportProgress;
    QList<QPair<QString, int>> m_pendingImports;
    void ConnectSignals();
    void FitToLongestTexts();
    void CreateRoots();
    void LoadGroupPeople();
    // The contact list shows a page of its query's rows and reads the next
    // when scrolled to its end: a group of any size holds only what was seen.
    using PeoplePageReader = std::function<std::vector<BOOK_PEOPLE_INFO>(const BookPeoplePage&)>;
    void ShowPeopleOf(PeoplePageReader readPage, int total);
    void FetchMorePeople();
    // Reads the list again from its first page, in the order now chosen.
    void RestartPeopleList();
    void ClearPeopleList();
    void RebuildGroupTree();
    void ShowSearchRoot();
    void RemoveSearchRoot();
    void AddPeopleRow(const BOOK_PEOPLE_INFO& people);
    void ShowCount();
    void EnableActions(bool enable, std::initializer_list<int> positions);
    void EnableForCurrentGroup();
    // Runs the group picker over the personal book; the chosen role, 0 for none.
    int PickGroup();
    // Asks for a group name; false when cancelled.
    bool AskGroupName(const QString& title, const QString& label, QString* name);
    // Refuses (in the status bar) an empty name or one over 15 characters.
    bool GroupNameAcceptable(const QString& name);
    // The contact of the list's current row, as the book holds it.
    std::optional<BOOK_PEOPLE_INFO> CurrentPeople() const;
    QList<int> SelectedPeopleIds() const;
    void MoveOrCopySelected(bool copy);
    void ExportContacts(bool wholeBook);

    QTreeWidgetItem* m_pPersonalRoot = nullptr;
    QTreeWidgetItem* m_pPublicRoot = nullptr;
    QTreeWidgetItem* m_pSearchRoot = nullptr;
    QList<QAction*> m_managedActions;
    // The rows of the list's query, and how many it has in all.
    PeoplePageReader m_readPeoplePage;
    int m_peopleTotal = 0;

    static CdlgAddressBook* s_pOpenBook;
};

#pragma once

#include "CPictavoDoc.h"

#include <QString>
#include <QStringList>
#include <memory>

class CMainFrame;
class CPictavoView;
class CRecentFileList;

// The image editor program: one document, one frame, one view for the whole
// run. Started by the fax client with the fax file and "0" (editable) or "1"
// (view only).
class CPictavoApp
{
public:
    CPictavoApp();
    ~CPictavoApp();

    // Start-up with the arguments after the program name; false ends the
    // program before a window shows.
    bool InitInstance(const QStringList& args);

    CMainFrame* GetMainFrame() const { return m_pFrame.get(); }
    CPictavoView* GetView() const { return m_pView; }

private:
    CPictavoDoc m_doc;
    std::unique_ptr<CRecentFileList> m_pRecent;
    CPictavoView* m_pView = nullptr;
    std::unique_ptr<CMainFrame> m_pFrame;
};

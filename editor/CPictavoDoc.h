#pragma once

#include <QString>

// The editor's document holds no data of its own: the view keeps the pages.
// It gives the window its title and is never modified, so closing never asks
// whether to save.
class CPictavoDoc
{
public:
    // A new untitled document.
    void OnNewDocument() { m_strTitle.clear(); }
    // The document named after the file the editor was started for.
    void SetPathName(const QString& path);
    QString GetTitle() const;

private:
    QString m_strTitle;
};

/*
 * Keeps only a window title: the opened file's name, or a fixed untitled title.
 */
#include "CPictavoDoc.h"

#include <QFileInfo>

void CPictavoDoc::SetPathName(const QString& path)
{
    m_strTitle = QFileInfo(path).fileName();
}

QString CPictavoDoc::GetTitle() const
{
    return m_strTitle.isEmpty() ? QStringLiteral("无标题") : m_strTitle;
}

#include "EditorPrompts.h"

#include "CXstampPass.h"

#include <QFileDialog>
#include <QMenu>

namespace
{
// Qt's filter text from the "text|patterns|text|patterns||" form.
QString QtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2)
    {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << (parts[i].contains(QLatin1Char('(')) ? parts[i].left(parts[i].indexOf('('))
                                                        : parts[i]) +
                       QStringLiteral("(") + patterns + QStringLiteral(")");
    }
    return entries.join(QStringLiteral(";;"));
}

class RealPrompts : public IEditorPrompts
{
public:
    QString OpenFileName(QWidget* parent, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(parent, QString(), QString(), QtFilter(filter), nullptr,
                                            QFileDialog::ReadOnly);
    }
    QString SaveFileName(QWidget* parent, const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, QString(), QString(), QtFilter(filter));
    }
    bool StampPassword(QWidget* parent, QString* typed) override
    {
        CXstampPass dialog(parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *typed = dialog.GetPassword();
        return true;
    }
    QAction* TrackPopup(QMenu* menu, const QPoint& globalPos) override
    {
        return menu->exec(globalPos);
    }
};

RealPrompts g_real;
IEditorPrompts* g_current = &g_real;
} // namespace

IEditorPrompts& EditorPrompts::Instance()
{
    return *g_current;
}

void EditorPrompts::SetForTest(IEditorPrompts* prompts)
{
    g_current = prompts ? prompts : &g_real;
}

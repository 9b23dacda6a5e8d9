#pragma once

#include <QIdentityProxyModel>

class QFileDialog;

// Qt's own file dialog as the programs' other windows look: sizes and
// times written the Chinese way whatever the system's language ("1.5 KB",
// "2026-12-15 10:30", not "1.5 KiB", "15 Dec"), and the columns of the
// detail view wide enough for them. A native dialog of the desktop keeps
// its own look.
class FileDialogLook : public QIdentityProxyModel
{
    Q_OBJECT

public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Gives the dialog these columns (before it is shown).
    static void Apply(QFileDialog& dialog);

    static QString SizeText(qint64 bytes);
    static QString TimeText(const QDateTime& time);

    QVariant data(const QModelIndex& index, int role) const override;
};

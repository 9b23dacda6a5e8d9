// Qt's own file dialog with sizes and times written the Chinese way, and
// columns wide enough for them, under any system language.

#include "FileDialogLook.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

// Qt Test runs each private slot once for every row its matching _data slot adds, fetching that
// row's columns by name.
class TestFileDialogLook : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data();
    void sizes();
    void detailViewShowsChineseColumns_data();
    void detailViewShowsChineseColumns();
};

void TestFileDialogLook::sizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // The rows sit on either side of each unit step: 1023 is still written in 字节, and 1024 × 1.5 =
    // 1536 is the first row in KB. The expected texts carry one decimal below 10 of a unit (1.5
    // KB, 5.0 MB) and none from 10 up (300 KB, 12 GB).
    QTest::newRow("bytes") << qint64(300) << "300 字节";
    QTest::newRow("last of the bytes") << qint64(1023) << "1023 字节";
    QTest::newRow("one and a half KB") << qint64(1536) << "1.5 KB";
    QTest::newRow("hundreds of KB") << qint64(300 * 1024) << "300 KB";
    // The cast comes before the multiplications so the product is 64-bit. 12 × 1024³ = 12 884 901
    // 888 in the next row would overflow a 32-bit int.
    QTest::newRow("MB") << qint64(5) * 1024 * 1024 << "5.0 MB";
    QTest::newRow("GB") << qint64(12) * 1024 * 1024 * 1024 << "12 GB";
}

void TestFileDialogLook::sizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(FileDialogLook::SizeText(bytes), text);
}

// The dialog as a user sees it, in the detail view, with an English system
// locale: a file's size and a file's or folder's time in Chinese, each
// column as wide as its widest text.
void TestFileDialogLook::detailViewShowsChineseColumns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size"); // empty: a folder, which shows none
    // 1536 bytes is the size written to offer.pdf below, so 1.5 KB is the size the column must
    // show.
    QTest::newRow("a file") << "offer.pdf"
                            << "1.5 KB";
    QTest::newRow("a folder") << "信件"
                              << "";
}

void TestFileDialogLook::detailViewShowsChineseColumns()
{
    QFETCH(QString, name);
    QFETCH(QString, size);
    // An English (UK) default locale makes sure the Chinese size and date texts come from
    // FileDialogLook::Apply and not from the system language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("offer.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 1536 = 1.5 × 1024, which matches the "1.5 KB" expected in the file row.
    file.write(QByteArray(1536, 'x'));
    file.close();
    // Both entries are made in every row; the row's name only chooses which one is checked.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("信件")));
    // The time is read after both entries exist, so it is the same modification time the dialog's
    // model reports.
    const QDateTime written = QFileInfo(folder.filePath(name)).lastModified();
    QFileDialog dialog(nullptr, QStringLiteral("添加附件"), folder.path());
    // Without this the platform dialog may be used, and Qt's own widgets, including the tree view
    // found below, would not exist.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    FileDialogLook::Apply(dialog);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view != nullptr);
    QModelIndex row;
    // The dialog's file system model fills its rows asynchronously. QTRY_VERIFY reruns the lambda
    // until the entry is listed or the timeout fails the test.
    QTRY_VERIFY((row =
                     [&]
                 {
                     const QModelIndex root = view->rootIndex();
                     for (int i = 0; i < view->model()->rowCount(root); ++i)
                     {
                         const QModelIndex shown = view->model()->index(i, 0, root);
                         if (shown.data().toString() == name)
                             return shown;
                     }
                     // An invalid index means the entry is not listed yet, and polling goes on.
                     return QModelIndex();
                 }())
                    .isValid());
    // Column 3 of the file system model is the modification date and column 1 is the size.
    const QString time = row.sibling(row.row(), 3).data().toString();
    // The expected date and time have minute precision; any seconds are not compared.
    QCOMPARE(time, written.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    const QFontMetrics metrics = view->fontMetrics();
    // The column must be strictly wider than the text's advance, so the widest date fits without
    // being cut.
    QVERIFY(view->header()->sectionSize(3) > metrics.horizontalAdvance(time));
    const QString timeTitle = view->model()->headerData(3, Qt::Horizontal).toString();
    // The column title must fit as well, since it can be wider than the values below it.
    QVERIFY(view->header()->sectionSize(3) > metrics.horizontalAdvance(timeTitle));
    // A folder shows no size, so only the time checks apply to it.
    if (size.isEmpty())
        return;
    QCOMPARE(row.sibling(row.row(), 1).data().toString(), size);
    QVERIFY(view->header()->sectionSize(1) > metrics.horizontalAdvance(size));
}

QTEST_MAIN(TestFileDialogLook)
#include "TestFileDialogLook.moc"

/*
 * The dialog's state lives in m_stamps, loaded from the stamp list file. The tree is rebuilt from
 * that vector: a root item carries kRootData and each child carries its stamp's vector index. The
 * current tree item picks m_strPreview, which paintEvent draws over the preview area. Adding and
 * deleting change the vector first, then rebuild the tree and rewrite the whole file.
 */
#include "CStampManage.h"

#include "AppDir.h"
#include "CStampListFile.h"
#include "CStampPassword.h"
#include "CXAddStamp.h"
#include "Constants.h"
#include "CxImageLite.h"
#include "FileCopy.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "ProgramRunner.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
const QString kCaption = QStringLiteral("提示");
constexpr int kMaxStampSide = 2000;
// The number of "StampN" names FreeStampName tries, N from 0 to this value minus one.
constexpr int kStampNames = 500;
// The root item "印章" stands for no stamp.
constexpr int kRootData = -1;
const char* const kStampMaker = "Sigilo";

QPushButton* MakeButton(QWidget* parent, const QString& text, const char* id)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(id));
    return button;
}
} // namespace

CStampManage::CStampManage(QWidget* parent)
    : QDialog(parent), m_pTree(new QTreeWidget(this)), m_pPreviewArea(new QWidget(this))
{
    setWindowTitle(QStringLiteral("印章管理"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_pTree->setObjectName(QStringLiteral("1000"));
    m_pTree->setHeaderHidden(true);
    m_pTree->setFixedWidth(180);
    m_pPreviewArea->setObjectName(QStringLiteral("1004"));
    m_pPreviewArea->setMinimumSize(260, 220);
    // Only marks where the preview goes; the dialog paints the picture itself.
    m_pPreviewArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPushButton* add = MakeButton(this, QStringLiteral("添加"), "1001");
    QPushButton* remove = MakeButton(this, QStringLiteral("删除"), "1002");
    QPushButton* make = MakeButton(this, QStringLiteral("印章/签名制作工具"), "1008");
    connect(add, &QPushButton::clicked, this, &CStampManage::OnBtnAdd);
    connect(remove, &QPushButton::clicked, this, &CStampManage::OnBtnDelete);
    connect(make, &QPushButton::clicked, this, &CStampManage::OnBtnMakeStamp);
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, &CStampManage::OnTreeSelChanged);

    auto* left = new QVBoxLayout;
    left->addWidget(m_pTree);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    left->addLayout(buttons);
    auto* right = new QVBoxLayout;
    right->addWidget(m_pPreviewArea, 1);
    right->addWidget(make, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);

    // The list must be loaded before RefreshTree, which builds its items from m_stamps.
    LoadStampList();
    RefreshTree();
}

void CStampManage::LoadStampList()
{
    m_stamps = CStampListFile::Read(CStampListFile::FilePath());
}

bool CStampManage::SaveStampList()
{
    return CStampListFile::Write(CStampListFile::FilePath(), m_stamps);
}

void CStampManage::RefreshTree()
{
    // Items are rebuilt from scratch so each child's data equals its current vector index. Any
    // change to m_stamps must be followed by this before SelectedStampIndex is trusted.
    m_pTree->clear();
    m_pTree->setRootIsDecorated(true);
    auto* root = new QTreeWidgetItem(m_pTree, {QStringLiteral("印章")});
    root->setData(0, Qt::UserRole, kRootData);
    for (size_t i = 0; i < m_stamps.size(); ++i)
    {
        auto* item = new QTreeWidgetItem(root, {GbkCodec::ToUnicode(m_stamps[i].name)});
        item->setData(0, Qt::UserRole, int(i));
    }
    root->setExpanded(true);
    // Setting the current item emits currentItemChanged, so OnTreeSelChanged runs and the first
    // stamp, if any, becomes the preview.
    m_pTree->setCurrentItem(root->childCount() > 0 ? root->child(0) : root);
}

int CStampManage::SelectedStampIndex() const
{
    const QTreeWidgetItem* item = m_pTree->currentItem();
    if (!item)
        return kRootData;
    const int index = item->data(0, Qt::UserRole).toInt();
    // Anything outside the vector, including the root's -1, reads as no stamp.
    return index >= 0 && index < int(m_stamps.size()) ? index : kRootData;
}

void CStampManage::OnTreeSelChanged()
{
    const int index = SelectedStampIndex();
    // Stored paths are GBK bytes and are turned into a QString path before Qt opens them.
    m_strPreview =
        index == kRootData ? QString() : GbkCodec::PathFromGbk(m_stamps[size_t(index)].path);
    update();
}

void CStampManage::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (m_strPreview.isEmpty())
        return;
    // The picture is read again on each paint. The format comes from the content because the
    // copies are named "StampN" with no extension.
    QImageReader reader(m_strPreview);
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PreviewRect(picture.size(), m_pPreviewArea->geometry()), picture);
}

// At the picture's own size from the marked corner; a stamp larger than the
// area is made smaller, keeping its proportions, so it never runs over the
// buttons below.
QRect CStampManage::PreviewRect(const QSize& picture, const QRect& area)
{
    QSize shown = picture;
    // Example: a 400x100 picture in a 260x220 area is shown at 260x65, while a 100x50 picture
    // keeps its own size.
    if (shown.width() > area.width() || shown.height() > area.height())
        shown.scale(area.size(), Qt::KeepAspectRatio);
    return QRect(area.topLeft(), shown);
}

QString CStampManage::FreeStampName(const std::vector<stuSTAMP>& stamps)
{
    for (int n = 0; n < kStampNames; ++n)
    {
        // A name counts as taken when any stored path contains it. With paths ending in Stamp0 and
        // Stamp1, the result is "Stamp2".
        const std::string name = "Stamp" + std::to_string(n);
        const bool taken = std::any_of(stamps.begin(), stamps.end(),
                                       [&name](const stuSTAMP& s)
                                       { return s.path.find(name) != std::string::npos; });
        if (!taken)
            return QString::fromStdString(name);
    }
    return QString();
}

bool CStampManage::AddStamp(const QString& name, const QString& picture, const QString& password)
{
    CxImageLite image;
    if (!image.Load(picture))
    {
        MessageSink::Instance().Information(this, kCaption, QStringLiteral("图片无法打开!"));
        return false;
    }
    // The test uses >=, so a side of 1999 passes and a side of 2000 is refused.
    if (image.GetWidth() >= kMaxStampSide || image.GetHeight() >= kMaxStampSide)
    {
        MessageSink::Instance().Information(
            this, kCaption, QStringLiteral("您选择的印章图片尺寸过大,请选择小于2000*2000的图片!"));
        return false;
    }
    const QString fileName = FreeStampName(m_stamps);
    if (fileName.isEmpty())
    {
        MessageSink::Instance().Information(this, QStringLiteral("Pictavo"),
                                            QStringLiteral("分配印章名失败!"));
        return false;
    }
    const QString folder = GbkCodec::PathFromGbk(GetDataDir() + DIR_STAMP);
    const QString copy = folder + fileName;
    if (!QDir().mkpath(folder) ||
        FileCopy::Replace(picture, copy, FileCopy::Permissions::Private) != FileCopy::Result::Ok)
        MessageSink::Instance().Information(this, kCaption, QStringLiteral("复制印章图片失败"));
    // The name is kept as GBK bytes and the password as its stored form from CStampPassword::Hash.
    // An empty password stays empty.
    m_stamps.push_back(stuSTAMP{GbkCodec::FromUnicode(name), GbkCodec::PathToGbk(copy),
                                CStampPassword::Hash(GbkCodec::FromUnicode(password))});
    RefreshTree();
    SaveStampList();
    return true;
}

void CStampManage::OnBtnAdd()
{
    CXAddStamp dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    AddStamp(dialog.GetName(), dialog.GetPath(), dialog.GetPassword());
}

void CStampManage::OnBtnDelete()
{
    const int index = SelectedStampIndex();
    if (index == kRootData)
        return;
    // The picture file stays in "Stamp/"; its name is free again once no
    // stored path holds it.
    m_stamps.erase(m_stamps.begin() + index);
    SaveStampList();
    RefreshTree();
    // This runs after RefreshTree, whose new selection set the preview to the first remaining
    // stamp. The preview stays empty until the selection changes again.
    m_strPreview.clear();
    update();
}

bool CStampManage::OnBtnMakeStamp()
{
    // The stamp maker of this installation, never one found on the search path.
    const QString program = GbkCodec::PathFromGbk(GetAppDir() + kStampMaker);
    return ProgramRunner::StartDetached(program, QStringList());
}

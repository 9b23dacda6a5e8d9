#include "CdlgModemMessage.h"

#include "AppDir.h"
#include "CRingPlayer.h"
#include "GbkCodec.h"
#include "ui_CdlgModemMessage.h"

#include <QDateTime>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace
{
const char* const kRingSound = "Audio/ringin.wav";
}

CdlgModemMessage::CdlgModemMessage(AnswerCall answerCall, QWidget* parent)
    : QDialog(parent), m_answerCall(std::move(answerCall)),
      ui(std::make_unique<Ui::CdlgModemMessage>()), m_pRingPlayer(std::make_unique<CRingPlayer>())
{
    ui->setupUi(this);
    // A window of its own with a title and only a close button; the size
    // hint fixes the size on Windows alone, so it is fixed here as well.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    // The time column is 100 pixels wide unless the font needs more for a
    // whole time; a long report widens its column and the list scrolls.
    const int timeWidth =
        ui->tree_Info->fontMetrics().horizontalAdvance(QStringLiteral("12-31 23:59:59")) + 12;
    ui->tree_Info->setColumnWidth(0, std::max(100, timeWidth));
    ui->tree_Info->header()->setStretchLastSection(false);
    ui->tree_Info->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    connect(ui->btn_Start, &QPushButton::clicked, this, &CdlgModemMessage::Ctl_StartRecv);
}

CdlgModemMessage::~CdlgModemMessage() = default;

void CdlgModemMessage::SetRingPlayer(std::unique_ptr<CRingPlayer> player)
{
    m_pRingPlayer = std::move(player);
}

QString CdlgModemMessage::GetTimeText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("M-d hh:mm:ss"));
}

void CdlgModemMessage::ShowInFront()
{
    // showNormal also brings back a monitor the user minimised.
    showNormal();
    raise();
    activateWindow();
}

void CdlgModemMessage::ShowRinging()
{
    setVisible(true);
}

void CdlgModemMessage::AddMessage(QString text)
{
    QScrollBar* scroll = ui->tree_Info->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    text = text.simplified();
    auto* row = new QTreeWidgetItem({GetTimeText(), text});
    row->setToolTip(1, text);
    if (text.contains(QStringLiteral("响铃")))
    {
        row->setBackground(0, Qt::yellow);
        row->setBackground(1, Qt::yellow);
        if (m_pRingPlayer)
            m_pRingPlayer->Restart(GbkCodec::PathFromGbk(GetShippedPath(kRingSound)));
    }
    ui->tree_Info->addTopLevelItem(row);
}

// Without a modem listening there is no call to answer: the monitor says
// why rather than take the press silently.
void CdlgModemMessage::Ctl_StartRecv()
{
    if (!m_answerCall())
        AddMessage(QStringLiteral(
            "[没有在接收传真的调制解调器，无法应答：请在选项设置中设置调制解调器 ]"));
}

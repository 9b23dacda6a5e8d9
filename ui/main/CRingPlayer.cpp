#include "CRingPlayer.h"

#include <QSoundEffect>
#include <QUrl>

CRingPlayer::CRingPlayer() = default;

CRingPlayer::~CRingPlayer() = default;

void CRingPlayer::Restart(const QString& file)
{
    const QUrl source = QUrl::fromLocalFile(file);
    if (!m_pEffect)
        m_pEffect = std::make_unique<QSoundEffect>();
    m_pEffect->stop();
    if (m_pEffect->source() != source)
        m_pEffect->setSource(source); // loads in the background; play waits for it
    m_pEffect->play();
}

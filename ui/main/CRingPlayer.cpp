#include "CRingPlayer.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QObject>
#include <QUrl>
#include <QVariant>

namespace
{
using MakeRingSound = QObject* (*)();

// The module stays loaded for the life of the process: the effects it made
// run its code until they go.
QObject* MakeEffect(const QString& folder)
{
    QLibrary module(folder + QLatin1Char('/') + QLatin1String(CRingPlayer::kModuleName));
    const auto make = reinterpret_cast<MakeRingSound>(module.resolve("TessaryMakeRingSound"));
    if (make == nullptr)
    {
        qWarning("the ring stays silent: %s", qPrintable(module.errorString()));
        return nullptr;
    }
    return make();
}
} // namespace

const char* const CRingPlayer::kModuleName = "tessaryring";

CRingPlayer::CRingPlayer(const QString& moduleFolder) : m_strModuleFolder(moduleFolder) {}

CRingPlayer::~CRingPlayer() = default;

void CRingPlayer::Restart(const QString& file)
{
    if (!m_pEffect && !m_bTriedModule)
    {
        m_bTriedModule = true;
        m_pEffect.reset(MakeEffect(m_strModuleFolder.isEmpty()
                                       ? QCoreApplication::applicationDirPath()
                                       : m_strModuleFolder));
    }
    if (!m_pEffect)
        return;
    // QSoundEffect through its meta-object: the program itself never links
    // Qt Multimedia.
    const QUrl source = QUrl::fromLocalFile(file);
    QMetaObject::invokeMethod(m_pEffect.get(), "stop");
    if (m_pEffect->property("source").toUrl() != source)
        m_pEffect->setProperty("source", source); // loads in the background; play waits for it
    QMetaObject::invokeMethod(m_pEffect.get(), "play");
}

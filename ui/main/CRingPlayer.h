#pragma once

#include <QString>

#include <memory>

class QObject;

// Plays the ring sound of the modem monitor. Each ring restarts the sound
// from its start, so rings never overlap; a missing or unplayable file only
// leaves the ring silent. Tests put a recorder in its place.
//
// The sound effect comes from the module "libtessaryring.so" beside the
// program, loaded at the first ring; without it the ring is silent too.
class CRingPlayer
{
public:
    // moduleFolder: where the module lies; the program's folder when empty.
    explicit CRingPlayer(const QString& moduleFolder = QString());
    virtual ~CRingPlayer();
    CRingPlayer(const CRingPlayer&) = delete;
    CRingPlayer& operator=(const CRingPlayer&) = delete;

    // Stops a ring still playing and plays the file from its start.
    virtual void Restart(const QString& file);

    // The sound effect, once a ring has made it; null before, or when the
    // module is missing.
    QObject* Effect() const { return m_pEffect.get(); }
    static const char* const kModuleName; // "tessaryring"

private:
    QString m_strModuleFolder;
    std::unique_ptr<QObject> m_pEffect;
    bool m_bTriedModule = false;
};

#pragma once

#include <QString>

#include <memory>

class QSoundEffect;

// Plays the ring sound of the modem monitor. Each ring restarts the sound
// from its start, so rings never overlap; a missing or unplayable file only
// leaves the ring silent. Tests put a recorder in its place.
class CRingPlayer
{
public:
    CRingPlayer();
    virtual ~CRingPlayer();
    CRingPlayer(const CRingPlayer&) = delete;
    CRingPlayer& operator=(const CRingPlayer&) = delete;

    // Stops a ring still playing and plays the file from its start.
    virtual void Restart(const QString& file);

private:
    std::unique_ptr<QSoundEffect> m_pEffect;
};

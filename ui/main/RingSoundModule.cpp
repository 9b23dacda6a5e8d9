// The ring's sound effect in a module of its own: Qt Multimedia and the
// sound system's libraries under it load when the first ring sounds, not at
// every start of the client.

#include <QSoundEffect>

extern "C" Q_DECL_EXPORT QObject* TessaryMakeRingSound()
{
    return new QSoundEffect;
}

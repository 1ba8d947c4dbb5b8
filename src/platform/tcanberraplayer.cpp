/*
 * Plays event sounds through one libcanberra context made at construction. PlaySystem and PlayFile
 * both go through Play, which refuses when there is no context or a sound is still playing, and
 * otherwise hands one property to ca_context_play_full. The atomic flag is set by Play and cleared
 * by Finished on the library's thread, or by Play itself when starting fails.
 */
#include "tcanberraplayer.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <canberra.h>

TCanberraPlayer::TCanberraPlayer()
{
    // A failed create leaves the context null, which Play then reports on every call.
    if (ca_context_create(&m_context) != CA_SUCCESS)
        m_context = nullptr;
}

TCanberraPlayer::~TCanberraPlayer()
{
    if (m_context)
        ca_context_destroy(m_context);
}

const char *TCanberraPlayer::EventId(qint32 system)
{
    // Any value outside 1..4, 0 included, falls back to the bell; for example 3 gives
    // "dialog-error".
    switch (system) {
    case 1: return "dialog-information";
    case 2: return "dialog-warning";
    case 3: return "dialog-error";
    case 4: return "dialog-question";
    default: return "bell";
    }
}

bool TCanberraPlayer::PlaySystem(qint32 system)
{
    const char *id = EventId(system);
    return Play(CA_PROP_EVENT_ID, id, QString::fromLatin1(id));
}

bool TCanberraPlayer::PlayFile(const QString &fileName)
{
    // Checked here: the sound server would only find out later, on its own thread.
    if (!QFileInfo(fileName).isFile() || !QFileInfo(fileName).isReadable()) {
        m_lastError = QStringLiteral("找不到声音文件 %1。").arg(fileName);
        return false;
    }
    return Play(CA_PROP_MEDIA_FILENAME, QFile::encodeName(fileName), fileName);
}

bool TCanberraPlayer::Play(const char *property, const QByteArray &value, const QString &shown)
{
    m_lastError.clear();
    if (!m_context) {
        m_lastError = QStringLiteral("无法播放声音：没有可用的声音设备。");
        return false;
    }
    // exchange sets the flag and returns its old value, so a call while a sound plays returns
    // false and leaves the error text empty.
    if (m_playing.exchange(true))
        return false;
    ca_proplist *props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS) {
        m_playing = false;
        return false;
    }
    ca_proplist_sets(props, property, value.constData());
    // Passing this as the callback data lets Finished clear this player's flag.
    const int rc = ca_context_play_full(m_context, 1, props, &TCanberraPlayer::Finished, this);
    ca_proplist_destroy(props);
    if (rc != CA_SUCCESS) {
        m_playing = false;
        m_lastError = QStringLiteral("无法播放声音 %1：%2。").arg(shown, QString::fromUtf8(ca_strerror(rc)));
    }
    return rc == CA_SUCCESS;
}

// Called on libcanberra's own thread when a sound has ended or failed.
void TCanberraPlayer::Finished(ca_context *, uint32_t, int, void *data)
{
    static_cast<TCanberraPlayer *>(data)->m_playing = false;
}

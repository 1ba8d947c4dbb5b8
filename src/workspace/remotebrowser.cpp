/*
 * Tracks the shown remote folder and keeps listings by folder. Open shows a fresh kept listing at
 * once or has the session change folder. Each listing the session brings goes through Received,
 * which decides whether to keep it and whether to show it. m_reloadNext lets one listing past the
 * cache.
 */
#include "remotebrowser.h"

#include "remotepath.h"
#include "tftpmainthread.h"

#include <QtCore/QDateTime>

#include <cmath>
#include <utility>

TRemoteBrowser::TRemoteBrowser(TFtpMainThread &session, QObject *parent)
    : QObject(parent), m_session(session), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    connect(&session, &TFtpMainThread::OnListing, this,
            [this](TFtpMainThread *, const QByteArray &dir, const std::shared_ptr<const TListing> &listing) {
                Received(dir, listing);
            });
}

TRemoteBrowser::TOpened TRemoteBrowser::Open(const QByteArray &path)
{
    const QByteArray folder = WithSlash(path);
    // The session's folder is no guide: it keeps a folder the server refused, which the user
    // may well ask for again.
    if (!m_session.LoggedIn() || folder == m_folder)
        return TOpened::Nothing;
    if (IsCached(folder)) {
        Show(folder, m_cache.value(folder).Listing);
        // Keeps the session's folder in step without asking the server.
        m_session.SetCurrentDir(folder);
        return TOpened::FromCache;
    }
    m_session.ChangeDir(path, true);
    return TOpened::Asked;
}

void TRemoteBrowser::Reload()
{
    if (!m_session.LoggedIn())
        return;
    m_reloadNext = true;
    // When nothing is shown yet, the session's own folder is listed.
    m_session.ChangeDir(m_folder.isEmpty() ? m_session.CurrentDir() : m_folder, true);
}

void TRemoteBrowser::Clear()
{
    m_folder.clear();
    m_cache.clear();
    m_reloadNext = false;
}

bool TRemoteBrowser::IsCached(const QByteArray &path) const
{
    if (!m_cacheOn)
        return false;
    const auto it = m_cache.constFind(WithSlash(path));
    if (it == m_cache.constEnd())
        return false;
    // The age rounds to whole seconds: with the 60-second default, a listing stored 59.6 s ago
    // counts as 60 and is no longer fresh.
    const qint64 age = std::llround(double(m_clock() - it->Stored) / 1000.0);
    return age < m_lifetime;
}

void TRemoteBrowser::SetCache(bool enabled, int lifetimeSeconds)
{
    m_lifetime = lifetimeSeconds;
    // Turning the cache off keeps the stored listings; IsCached just reports none.
    m_cacheOn = enabled && lifetimeSeconds > 0;
}

void TRemoteBrowser::SetClock(std::function<qint64()> msecsSinceEpoch)
{
    m_clock = std::move(msecsSinceEpoch);
}

void TRemoteBrowser::Received(const QByteArray &dir, const std::shared_ptr<const TListing> &listing)
{
    const QByteArray folder = WithSlash(dir);
    // Read and reset in one step, so a reload request covers only the next listing.
    if (!std::exchange(m_reloadNext, false)) {
        if (IsCached(folder)) {
            if (folder != m_folder)
                Show(folder, m_cache.value(folder).Listing);
            return;
        }
        if (folder == m_folder)
            return;
    }
    if (m_cacheOn)
        m_cache.insert(folder, {m_clock(), listing});
    Show(folder, listing);
}

void TRemoteBrowser::Show(const QByteArray &folder, std::shared_ptr<const TListing> listing)
{
    // Set before emitting, so handlers already see the new Folder().
    m_folder = folder;
    emit ShowListing(folder, std::move(listing));
}

#pragma once
#include "tcustomscanthread.h"
#include "tnamecodec.h"
#include "typenames.h"

#include <memory>
#include <mutex>

struct TFtpDirInfo;
struct TListing;

// Makes the remote pane's rows from a listing the session parsed, on a thread of its own.
class TVirtualDirScan : public TCustomScanThread {
    Q_OBJECT

public:
    explicit TVirtualDirScan(QObject *parent = nullptr);
    ~TVirtualDirScan() override;

    // Main thread: the listing that the next scans show, its names shown through `names`.
    void SetListing(std::shared_ptr<const TListing> listing, const TNameCodec &names = {});

    // The row record of one listed entry.
    static TScanItem RemoteItem(const TFtpDirInfo &info, const TNameCodec &names, TTypeNames &types);

protected:
    bool Collect(const QString &path, int sortKind, std::vector<TEntry> &entries, QList<QByteArray> &errors) override;

private:
    std::mutex m_listingMutex;
    std::shared_ptr<const TListing> m_listing;  // guarded by m_listingMutex
    TNameCodec m_names;                         // guarded by m_listingMutex
    TTypeNames m_types;  // scanner thread only
};

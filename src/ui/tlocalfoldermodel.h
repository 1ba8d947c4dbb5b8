#pragma once
#include <QtGui/QFileSystemModel>

// The local folder tree's model: folders only, with Chinese column captions.
class TLocalFolderModel : public QFileSystemModel {
    Q_OBJECT

public:
    explicit TLocalFolderModel(QObject *parent = nullptr) : QFileSystemModel(parent)
    {
        setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

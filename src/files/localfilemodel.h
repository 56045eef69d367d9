#pragma once

#include <QFileSystemModel>
#include <QModelIndexList>
#include <QString>
#include <QStringList>
#include <QThread>

class LocalFileJob;

// The computer side of the file manager: the file-system model showing one
// folder, or the computer root (empty path), with the explorer's icons,
// type texts and headers, its own current path, copies and moves run by a
// worker thread in this process, and deletion to the trash. The model stays
// read-only: renames go through `rename`.
class LocalFileModel : public QFileSystemModel
{
    Q_OBJECT
public:
    explicit LocalFileModel(QObject* parent = nullptr);
    ~LocalFileModel() override;

    QString currentPath() const { return m_currentPath; }
    // Shows the folder `path` ("" the computer root, "." the current folder
    // again); a path that is not an existing folder changes nothing.
    void setCurrentPath(QString path);
    void cd(QModelIndex index);
    void cdUp();
    void refresh();
    void retranslate();

    // Start copying or moving the file or folder `path` into `folder` in
    // the worker thread; false only for an empty argument. Jobs run one
    // after another, and each reports its end with its real outcome.
    bool copy(QString path, QString folder);
    bool move(QString path, QString folder);
    // Stops the running copy or move at its next block; later ones run.
    void cancelJob();

    // Starts moving the entries to the trash in the worker thread; the
    // progress counts entries, `cancelJob` stops it at the next entry, and
    // its end comes as removeFinished after any failures as `failed`. For
    // many entries the model stops following the disk meanwhile (it would
    // drop their rows one by one) and is stale afterwards.
    void remove(QModelIndexList indexes);
    void remove(QModelIndex index);
    // Whether the model no longer shows the disk's state: its owner shows a
    // new model of the same folder instead.
    bool isStale() const { return m_stale; }
    // From this many entries on a removal leaves the model stale.
    static const int BulkRemoval = 200;
    // Gives the entry a new name in its folder; false (with `failed`) when
    // refused or when the file system refuses it.
    bool rename(QModelIndex index, QString newName);

    QString type(QModelIndex index) const;
    bool exists(QString name, QString folder) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Whether a file is a program or a desktop entry, which the file
    // manager never starts.
    static bool isLaunchable(const QString& path);
    // Whether a new name is one plain name in the same folder.
    static bool isPlainName(const QString& name);

signals:
    void copyFinished(bool ok);
    void moveFinished(bool ok);
    void removeFinished(bool ok);
    void currentPathChanged(QString path);
    // A translated text for the user: what failed and why.
    void failed(QString text);
    void progress(qint64 done, qint64 total);

private:
    bool startJob(int kind, const QString& path, const QString& folder);
    void onJobFinished(int kind, bool ok, const QStringList& errors);

    QString m_currentPath;
    bool m_stale = false;
    QThread m_worker;
    LocalFileJob* m_job;
};

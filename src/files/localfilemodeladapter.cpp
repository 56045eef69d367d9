/*
 * Puts a LocalFileModel behind the generic file adapter interface: most calls are forwarded, and
 * the model's signals are relayed as the adapter's own. Copies, moves and removals only start
 * here; their outcome arrives later by signal. The model can be exchanged after a large removal,
 * so the sort state is kept in the adapter to be given to the next model, and indexes or model
 * pointers taken earlier must not be used after modelReplaced.
 */
#include "files/localfilemodeladapter.h"

#include "files/localfilemodel.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// One pointer for the whole process, not one per adapter, so a replaced opener stays in force
// until setOpener is called again.
bool (*g_opener)(const QUrl&) = &QDesktopServices::openUrl;

} // namespace

LocalFileModelAdapter::LocalFileModelAdapter(QObject* parent)
    : FileModelAdapter(parent), m_model(new LocalFileModel(this))
{
    m_model->setCurrentPath(QString());
    attach(m_model);
}

void LocalFileModelAdapter::attach(LocalFileModel* model)
{
    // The model is the sender of all these connections, so the bare disconnect() in
    // onRemoveFinished cuts them together. A relay added anywhere else would be lost when the
    // model is exchanged.
    connect(model, &LocalFileModel::currentPathChanged, this, &FileModelAdapter::currentPathChanged);
    connect(model, &LocalFileModel::copyFinished, model, [this](bool ok) { emit copyFinished(ok); });
    connect(model, &LocalFileModel::moveFinished, model, [this](bool ok) { emit moveFinished(ok); });
    // Not relayed directly: a stale model has to be exchanged before listeners hear that the
    // removal ended.
    connect(model, &LocalFileModel::removeFinished, model, [this](bool ok) { onRemoveFinished(ok); });
    connect(model, &LocalFileModel::failed, this, &FileModelAdapter::operationFailed);
    connect(model, &LocalFileModel::progress, this, &FileModelAdapter::progress);
}

void LocalFileModelAdapter::onRemoveFinished(bool ok)
{
    // The mark is set when a removal starts, so the exchange happens even if `ok` is false. With a
    // BulkRemoval of 200, removing 199 entries keeps the model and removing 200 exchanges it.
    if (m_model->isStale()) {
        // One reset instead of thousands of rows dropped one by one: a new
        // model of the same folder takes the old one's place.
        LocalFileModel* old = m_model;
        // Nothing the old one still says reaches anyone.
        old->disconnect();
        m_model = new LocalFileModel(this);
        m_model->sort(m_sortColumn, m_timeOrder);
        // Done before attach, so the new model's own currentPathChanged is not relayed; it is
        // emitted by hand below, once the listeners have the new model and rootIndex gives them an
        // index that belongs to it.
        m_model->setCurrentPath(old->currentPath());
        attach(m_model);
        emit modelReplaced();
        emit currentPathChanged(m_model->currentPath());
        // It may still be painted from within this event.
        old->deleteLater();
    }
    emit removeFinished(ok);
}

void LocalFileModelAdapter::setOpener(bool (*opener)(const QUrl&))
{
    // Null brings back the desktop's opener.
    g_opener = opener ? opener : &QDesktopServices::openUrl;
}

QAbstractItemModel* LocalFileModelAdapter::model()
{
    return m_model;
}

QModelIndex LocalFileModelAdapter::rootIndex()
{
    // The empty path gives the invalid index, which stands for the top level of the model.
    return m_model->index(m_model->currentPath(), 0);
}

QString LocalFileModelAdapter::currentPath()
{
    return m_model->currentPath();
}

void LocalFileModelAdapter::setCurrentPath(QString path)
{
    m_model->setCurrentPath(path);
}

void LocalFileModelAdapter::cd(QModelIndex index)
{
    m_model->cd(index);
}

void LocalFileModelAdapter::cdUp()
{
    m_model->cdUp();
}

// Takes full paths, unlike the overload with an index, so the entry may end up in another folder.
// QFile::rename fails when the target exists instead of replacing it.
void LocalFileModelAdapter::rename(QString path, QString newPath)
{
    if (path.isEmpty() || newPath.isEmpty())
        return;
    QFile file(path);
    if (!file.rename(newPath))
        emit operationFailed(tr("Could not rename \"%1\" to \"%2\": %3")
                                 .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(newPath),
                                      file.errorString()));
}

void LocalFileModelAdapter::rename(QModelIndex index, QString newName)
{
    // The result can be dropped because a refused name or a failed rename has been announced
    // through `failed`, which attach relays as operationFailed.
    m_model->rename(index, newName);
}

void LocalFileModelAdapter::remove(QModelIndexList indexes)
{
    m_model->remove(indexes);
}

void LocalFileModelAdapter::remove(QModelIndex index)
{
    m_model->remove(index);
}

void LocalFileModelAdapter::mkdir(QString name)
{
    const QModelIndex parent = m_model->index(m_model->currentPath(), 0);
    // The name is checked first, so "a/b" or ".." never reaches the disk; mkdir signals its own
    // failure by an invalid index.
    if (!LocalFileModel::isPlainName(name) || !m_model->mkdir(parent, name).isValid())
        emit operationFailed(tr("Could not create the folder \"%1\".").arg(name));
}

void LocalFileModelAdapter::open(QModelIndex index)
{
    if (m_model->isDir(index)) {
        cd(index);
        return;
    }
    const QString path = filePath(index);
    if (path.isEmpty())
        return;
    // This must come before the opener. The execute bit alone is enough to refuse a file, so even
    // a plain text file with that bit set is not opened.
    if (LocalFileModel::isLaunchable(path)) {
        emit operationFailed(tr("\"%1\" is a program or a desktop entry; the file manager does not start it.")
                                 .arg(QFileInfo(path).fileName()));
        return;
    }
    if (!g_opener(QUrl::fromLocalFile(path)))
        emit operationFailed(tr("No program could open \"%1\".").arg(QFileInfo(path).fileName()));
}

void LocalFileModelAdapter::refresh()
{
    m_model->refresh();
}

void LocalFileModelAdapter::retranslate()
{
    m_model->retranslate();
}

void LocalFileModelAdapter::sort(int column, Qt::SortOrder order)
{
    // Column 3 is never passed to the model: sort(3, descending) stores column 0, sorts the model
    // by name descending and tells the proxy to order by date. sort(1, ascending) sorts the model
    // by size and sends false, which returns the proxy to the model's order.
    m_timeSort = column == 3;
    m_timeOrder = order;
    m_sortColumn = m_timeSort ? 0 : column;
    m_model->sort(m_sortColumn, order);
    emit timeSortChanged(m_timeSort, order);
}

QString LocalFileModelAdapter::type(QModelIndex index)
{
    return m_model->type(index);
}

QString LocalFileModelAdapter::fileName(QModelIndex index)
{
    return m_model->fileName(index);
}

QString LocalFileModelAdapter::filePath(QModelIndex index)
{
    return m_model->filePath(index);
}

bool LocalFileModelAdapter::exists(QString name, QString folder)
{
    return m_model->exists(name, folder);
}

bool LocalFileModelAdapter::copy(QString path, QString folder)
{
    // True means only that the job was queued.
    return m_model->copy(path, folder);
}

void LocalFileModelAdapter::cancelJob()
{
    m_model->cancelJob();
}

bool LocalFileModelAdapter::move(QString path, QString folder)
{
    return m_model->move(path, folder);
}

#include "store/storemodule.h"

#include "store/store.h"

StoreModule::StoreModule(QObject* parent) : Module(parent)
{
    auto* worker = new Store(this);
    worker->setObjectName(QStringLiteral("store"));
    setWorker(worker);
}

Store* StoreModule::store() const
{
    return static_cast<Store*>(m_worker);
}

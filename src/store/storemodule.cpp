#include "store/storemodule.h"

#include "store/store.h"
#include "store/storesettingswidget.h"

StoreModule::StoreModule(QObject* parent) : Module(parent)
{
    auto* worker = new Store(this);
    worker->setObjectName(QStringLiteral("store"));
    auto* page = new StoreSettingsWidget(nullptr);
    // Before any binding, so the item boxes already show the worker's
    // selection when the first values are copied.
    page->setWorker(worker);

    for (const char* name : {"mode", "interval", "maxCount", "stopTime", "element"})
        bind(worker, name, page, name, true);
    for (const char* name : {"wiringGroup", "harmonicOn"})
        bind(worker, name, page, name, false);

    connect(worker, &Store::UpdateSaveType, page, &StoreSettingsWidget::UpdateSaveType);
    connect(worker, &Store::statusChanged, page, &StoreSettingsWidget::onStatusChanged);
    connect(worker, &Store::storePosChanged, page, &StoreSettingsWidget::onStorePosChanged);
    connect(worker, &Store::settingsReset, page, &StoreSettingsWidget::onStoreSettingsReset);
    connect(page, &StoreSettingsWidget::setItemStored, worker, &Store::setItemStored);
    connect(page, &StoreSettingsWidget::setItemsStored, worker, &Store::setItemsStored);
    connect(page, &StoreSettingsWidget::setItemUIStored, worker, &Store::setItemUIStored);

    setSettingsWidget(page);
    m_ownPage = page;
    setWorker(worker);
}

StoreModule::~StoreModule()
{
    // The page has no parent until the main window first shows it.
    if (m_ownPage && !m_ownPage->parent())
        delete m_ownPage.data();
}

Store* StoreModule::store() const
{
    return static_cast<Store*>(m_worker);
}

StoreSettingsWidget* StoreModule::storeSettingsWidget() const
{
    return static_cast<StoreSettingsWidget*>(m_settingsWidget);
}

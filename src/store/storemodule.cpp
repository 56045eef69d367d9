#include "store/storemodule.h"

#include "store/store.h"
#include "store/storesettingswidget.h"

StoreModule::StoreModule(QObject* parent) : Module(parent)
{
    auto* worker = new Store(this);
    worker->setObjectName(QStringLiteral("store"));
    setWorker(worker);
    connect(worker, &Store::statusChanged, this, [this](const QString& status) {
        if (status == QLatin1String("Starting") || status == QLatin1String("Reset"))
            m_lockStatus = status;
    });
    connect(worker, &Store::storePosChanged, this, [this](uint pos) { m_storePos = int(pos); });
    connect(worker, &Store::UpdateSaveType, this, [this] { m_saveTypeShown = true; });
}

StoreModule::~StoreModule()
{
    releaseWidgets();
}

QWidget* StoreModule::createSettingsWidget()
{
    Store* worker = store();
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

    if (m_saveTypeShown)
        page->UpdateSaveType();
    if (m_storePos >= 0)
        page->onStorePosChanged(uint(m_storePos));
    if (!m_lockStatus.isEmpty())
        page->onStatusChanged(m_lockStatus);

    return page;
}

Store* StoreModule::store() const
{
    return static_cast<Store*>(m_worker);
}

StoreSettingsWidget* StoreModule::storeSettingsWidget()
{
    return static_cast<StoreSettingsWidget*>(settingsWidget());
}

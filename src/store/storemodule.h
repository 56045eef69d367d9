#pragma once

#include "core/module.h"

#include <QPointer>

class Store;
class StoreSettingsWidget;

// The storage area: its worker ("store") and its settings page, bound to
// each other. Storage is a setup area: no main widget; the main window shows
// the page in its settings pop-up.
class StoreModule : public Module
{
    Q_OBJECT
public:
    explicit StoreModule(QObject* parent = nullptr);
    ~StoreModule() override;

    Store* store() const;
    StoreSettingsWidget* storeSettingsWidget() const;

private:
    QPointer<QWidget> m_ownPage;
};

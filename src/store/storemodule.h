#pragma once

#include "core/module.h"

#include <QString>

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
    StoreSettingsWidget* storeSettingsWidget();

protected:
    QWidget* createSettingsWidget() override;

private:
    // What the worker announced once, for a page built afterwards: the last
    // status that locks or frees the page, the last place of storage (-1:
    // not told yet) and whether the kind of list has been shown.
    QString m_lockStatus;
    int m_storePos = -1;
    bool m_saveTypeShown = false;
};

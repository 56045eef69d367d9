#pragma once

#include "core/module.h"

class Store;

// The storage area: its worker ("store"). The settings page comes with the
// page's own work; until then the main window's storage buttons drive the
// worker directly.
class StoreModule : public Module
{
    Q_OBJECT
public:
    explicit StoreModule(QObject* parent = nullptr);
    Store* store() const;
};

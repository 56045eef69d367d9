#pragma once

#include "core/module.h"

#include <QPointer>
#include <QWidget>

class Integ;
class IntegSettingsWidget;

// The integration area: the worker and its settings page, bound by property
// name. It has no view of its own.
class IntegModule : public Module
{
    Q_OBJECT
public:
    explicit IntegModule(QObject* parent = nullptr);
    ~IntegModule() override;

    Integ* integ() const;
    IntegSettingsWidget* integSettingsWidget() const;

private:
    QPointer<QWidget> m_ownPage;
};

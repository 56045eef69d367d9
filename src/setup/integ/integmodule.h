#pragma once

#include "core/module.h"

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
    IntegSettingsWidget* integSettingsWidget();

protected:
    QWidget* createSettingsWidget() override;

private:
    // What the worker announced once, for a page built afterwards: the last
    // status that locks or frees the page, and whether the D/A time applies
    // (-1: not told yet).
    QString m_lockStatus;
    int m_daAvailable = -1;
};

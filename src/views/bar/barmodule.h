#pragma once

#include "core/module.h"

#include <QPointer>
#include <QWidget>

class Bar;
class BarMainWidget;
class BarSettingsWidget;

// The bar view: the worker, the main widget with its six graphs and the
// settings page, wired together.
class BarModule : public Module
{
    Q_OBJECT
public:
    explicit BarModule(QObject* parent = nullptr);
    ~BarModule() override;

    Bar* bar() const;
    BarMainWidget* barMainWidget() const;
    BarSettingsWidget* barSettingsWidget() const;

private:
    QPointer<QWidget> m_ownMainWidget;
    QPointer<QWidget> m_ownSettingsWidget;
};

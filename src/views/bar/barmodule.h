#pragma once

#include "core/module.h"
#include "core/pabasicitem.h"

#include <QVector>
#include <QWidget>

class Bar;
class BarMainWidget;
class BarSettingsWidget;

// The bar view: the worker, the main widget with its six graphs and the
// settings page (built on first use), wired together.
class BarModule : public Module
{
    Q_OBJECT
public:
    explicit BarModule(QObject* parent = nullptr);
    ~BarModule() override;

    Bar* bar() const;
    BarMainWidget* barMainWidget() const;
    BarSettingsWidget* barSettingsWidget();

protected:
    QWidget* createSettingsWidget() override;

private:
    // What the worker announced once, for a page built afterwards.
    bool m_elementsKnown = false;
    QVector<PABasicItem::Elements> m_elements;
    int m_wiring = -1;
    bool m_reset = false;
};

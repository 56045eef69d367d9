#pragma once

#include "core/module.h"

#include <QWidget>

class Vector;
class VectorMainWidget;
class VectorSettingsWidget;

// The vector view: the worker, the main widget with its four phasor panes
// and the settings page (built on first use), wired together.
class VectorModule : public Module
{
    Q_OBJECT
public:
    explicit VectorModule(QObject* parent = nullptr);
    ~VectorModule() override;

    Vector* vectorWorker() const;
    VectorMainWidget* vectorMainWidget() const;
    VectorSettingsWidget* vectorSettingsWidget();

protected:
    QWidget* createSettingsWidget() override;

private:
    // What the worker announced once, for a page built afterwards (-1: not
    // yet): the element count of the last link, the last wiring, and
    // whether its settings were filled anew.
    int m_elementCount = -1;
    int m_wiring = -1;
    bool m_refilled = false;
};

#pragma once

#include "core/module.h"

#include <QPointer>
#include <QWidget>

class Vector;
class VectorMainWidget;
class VectorSettingsWidget;

// The vector view: the worker, the main widget with its four phasor panes
// and the settings page, wired together.
class VectorModule : public Module
{
    Q_OBJECT
public:
    explicit VectorModule(QObject* parent = nullptr);
    ~VectorModule() override;

    Vector* vectorWorker() const;
    VectorMainWidget* vectorMainWidget() const;
    VectorSettingsWidget* vectorSettingsWidget() const;

private:
    QPointer<QWidget> m_ownMainWidget;
    QPointer<QWidget> m_ownSettingsWidget;
};

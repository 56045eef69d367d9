#pragma once

#include "core/module.h"

#include <QPointer>
#include <QWidget>

class Trend;
class TrendMainWidget;
class TrendSettingsWidget;

// The trend view: the worker, the settings page bound to it property by
// property, and the main widget with its screens.
class TrendModule : public Module
{
    Q_OBJECT
public:
    explicit TrendModule(QObject* parent = nullptr);
    ~TrendModule() override;

    Trend* trendWorker() const { return m_trend; }
    TrendMainWidget* trendMainWidget() const;
    TrendSettingsWidget* trendSettingsWidget() const;

private:
    Trend* m_trend;
    QPointer<QWidget> m_ownMainWidget;
    QPointer<QWidget> m_ownSettingsWidget;
};

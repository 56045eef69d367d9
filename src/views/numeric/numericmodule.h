#pragma once

#include "core/module.h"

#include <QWidget>

class NumericMainWidget;
class NumericSettingsWidget;
class NumericWorker;

// The numeric view: the process-wide numeric worker, the main widget with
// the three numeric pages and the settings page, wired together.
class NumericModule : public Module
{
    Q_OBJECT
public:
    explicit NumericModule(QObject* parent = nullptr);
    ~NumericModule() override;

    NumericWorker* numericWorker() const { return m_worker; }
    NumericMainWidget* numericMainWidget() const;
    NumericSettingsWidget* numericSettingsWidget() const;

private:
    NumericWorker* m_worker;
};

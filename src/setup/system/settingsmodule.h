#pragma once

#include "core/module.h"

#include <QWidget>

class SysSettings;
class SysSettingsWidget;

// The system settings area: the composite worker and its tab page. The pages
// follow their workers through the signals each page connects itself.
class SettingsModule : public Module
{
    Q_OBJECT
public:
    explicit SettingsModule(QObject* parent = nullptr);
    ~SettingsModule() override;

    SysSettings* sysSettings() const;
    SysSettingsWidget* sysSettingsWidget();

protected:
    QWidget* createSettingsWidget() override;

private:
    // What the workers announced once, for a page built afterwards.
    enum Filled
    {
        SystemFilled = 0x01,
        MeasureFilled = 0x02,
        AccurateFilled = 0x04,
        DaFilled = 0x08,
        DisplayFilled = 0x10
    };
    int m_filled = 0;
    int m_daTab = -1; // -1: never told
    bool m_followsAnalyzer = false;
    // The storage state that frees the file controls, when it came after
    // the last fill of the utility page (-1: none since).
    int m_storeFreesFiles = -1;
};

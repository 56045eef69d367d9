#pragma once

#include "core/module.h"

#include <QPointer>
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
    SysSettingsWidget* sysSettingsWidget() const;

private:
    QPointer<QWidget> m_ownPage;
};

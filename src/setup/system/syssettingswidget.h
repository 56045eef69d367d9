#pragma once

#include <QPointer>
#include <QTabWidget>

class AccurateWidget;
class DaWidget;
class MeasureWidget;
class SystemWidget;
class UiDisplayWidget;
class SysSettings;

namespace Ui {
class SysSettingsWidget;
}

// The system settings pop-up: one tab per settings page, in the order of
// the composite's children.
class SysSettingsWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit SysSettingsWidget(QWidget* parent = nullptr);
    ~SysSettingsWidget() override;

    // Hands each child worker to its page.
    void setWorker(SysSettings* worker);

    SystemWidget* systemWidget() const { return m_systemWidget; }
    MeasureWidget* measureWidget() const { return m_measureWidget; }
    AccurateWidget* accurateWidget() const { return m_accurateWidget; }
    DaWidget* daWidget() const { return m_daWidget; }
    UiDisplayWidget* uiDisplayWidget() const { return m_uiDisplayWidget; }

signals:
    // Switches the pages' controls on or off, as the instrument allows.
    void setSysSettingsEnabled(bool enable);

public slots:
    // Removes the D/A tab when the instrument has no D/A outputs and puts it
    // back between "Accurate" and "UI Display" when it has; the page itself
    // lives on while its tab is away.
    void hideDaWidget(bool existed);
    // On the first data frame of each connection: the pages start following
    // the analyzer's own state changes.
    void bindRangeAndSysSetting();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateTabs();

    Ui::SysSettingsWidget* ui;
    SystemWidget* m_systemWidget;
    MeasureWidget* m_measureWidget;
    AccurateWidget* m_accurateWidget;
    DaWidget* m_daWidget;
    UiDisplayWidget* m_uiDisplayWidget;
};

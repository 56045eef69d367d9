#pragma once

#include <QTabWidget>

class MeasureWidget;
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

    MeasureWidget* measureWidget() const { return m_measureWidget; }

signals:
    // Switches the pages' controls on or off, as the instrument allows.
    void setSysSettingsEnabled(bool enable);

public slots:
    // On the first data frame of each connection: the pages start following
    // the analyzer's own state changes.
    void bindRangeAndSysSetting();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateTabs();

    Ui::SysSettingsWidget* ui;
    MeasureWidget* m_measureWidget;
};

#pragma once

#include <QWidget>

namespace Ui {
class IntegSettingsWidget;
}

// The integration settings page: Normal or Continuous integration, the
// integration time and, with the D/A option, the D/A integration time. It
// keeps its own copy of the values and only edits: the worker bound to it
// sends the commands.
class IntegSettingsWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(uint mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(uint integTime READ integTime WRITE setIntegTime NOTIFY integTimeChanged)
    Q_PROPERTY(uint daTime READ daTime WRITE setDaTime NOTIFY daTimeChanged)
    Q_PROPERTY(uint upRate READ upRate WRITE setUpRate)

public:
    explicit IntegSettingsWidget(QWidget* parent = nullptr);
    ~IntegSettingsWidget() override;

    uint mode() const { return m_mode; }
    uint integTime() const { return m_integTime; }
    uint daTime() const { return m_daTime; }
    // The update interval in whole seconds.
    uint upRate() const { return m_upRate; }

    void setMode(uint mode);
    void setIntegTime(uint seconds);
    void setDaTime(uint seconds);
    // Takes milliseconds, keeps whole seconds.
    void setUpRate(uint ms);

signals:
    void modeChanged();
    void integTimeChanged();
    void daTimeChanged();

public slots:
    void setSettingsEnabled(bool enable);
    void onStatusChanged(QString status);
    void onDaAvaliabled(bool avb);

protected:
    void changeEvent(QEvent* event) override;

private:
    void onModeClicked(uint mode, bool checked);
    void onIntegTimeEdited(uint seconds);
    void onDaTimeEdited(uint seconds);
    void showMode();

    Ui::IntegSettingsWidget* ui;
    uint m_mode = 0;
    uint m_integTime = 0;
    uint m_daTime = 0;
    uint m_upRate = 0;
};

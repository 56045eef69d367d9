#pragma once

#include <QList>
#include <QObject>

class PropertyBinding;
class QWidget;
class Worker;

// Ties one worker to the widgets that show and edit it: a main widget (views
// only) and a settings widget. Subclasses create the worker and the settings
// widget in their constructors and set the main widget with setMainWidget().
class Module : public QObject
{
    Q_OBJECT
public:
    explicit Module(QObject* parent = nullptr);
    ~Module() override;

    QWidget* mainWidget() const { return m_mainWidget; }
    QWidget* settingsWidget() const { return m_settingsWidget; }
    Worker* worker() const { return m_worker; }
    const QList<PropertyBinding*>& bindings() const { return m_bindings; }

    // The widget must declare a signal showSettingsWidget() without arguments.
    void setMainWidget(QWidget* widget);

    // Binds src.srcProp to dst.dstProp (and back when twoWay). Unknown objects
    // or property names make no binding and no message.
    void bind(QObject* src, const char* srcProp, QObject* dst, const char* dstProp, bool twoWay);

signals:
    void showSettingsWidget(QWidget* widget);
    void settingsEnabled(bool enable);
    void entered();
    void exited();

    // The module factory builds the plain help module and fills it itself.
    friend class Tesmond;

protected:
    void setWorker(Worker* worker) { m_worker = worker; }
    void setSettingsWidget(QWidget* widget) { m_settingsWidget = widget; }

    QList<PropertyBinding*> m_bindings;
    QWidget* m_mainWidget = nullptr;
    QWidget* m_settingsWidget = nullptr;
    Worker* m_worker = nullptr;

private slots:
    void showSettingsWidget();
};

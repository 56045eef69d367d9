#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class PropertyBinding;
class QWidget;
class Worker;

// Ties one worker to the widgets that show and edit it: a main widget (views
// only) and a settings widget. Subclasses create the worker in their
// constructors and set the main widget with setMainWidget(); the settings
// widget is built on its first use (createSettingsWidget()), since most
// pages are never opened in a session and building and styling them all
// would make up most of the program's start.
class Module : public QObject
{
    Q_OBJECT
public:
    explicit Module(QObject* parent = nullptr);
    ~Module() override;

    QWidget* mainWidget() const { return m_mainWidget; }
    // The settings page, built now when it does not exist yet.
    QWidget* settingsWidget();
    // The settings page if it has been built; never builds it.
    QWidget* builtSettingsWidget() const { return m_settingsWidget; }
    Worker* worker() const { return m_worker; }
    const QList<PropertyBinding*>& bindings() const { return m_bindings; }
    // The last state the settings switch was given (settingsEnabled()); a
    // page built late starts in it.
    bool settingsAreEnabled() const { return m_settingsEnabled; }

    // The widget must declare a signal showSettingsWidget() without arguments.
    void setMainWidget(QWidget* widget);
    // For a module without a subclass: what builds its page on first use.
    void setSettingsWidgetFactory(std::function<QWidget*()> factory) { m_settingsFactory = std::move(factory); }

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
    void setSettingsWidget(QWidget* widget);
    // Deletes the main and settings widgets no window has adopted (they have
    // no parent) and cuts the worker's connections to those a window keeps.
    // A module's destructor calls it while all of the module still exists.
    void releaseWidgets();
    // Builds and wires a new settings page. A page built late must show what
    // one built with the module would show after the same history: what
    // reached the page by a one-time signal is handed to it here.
    virtual QWidget* createSettingsWidget();

    QList<PropertyBinding*> m_bindings;
    QWidget* m_mainWidget = nullptr;
    QWidget* m_settingsWidget = nullptr;
    Worker* m_worker = nullptr;

private slots:
    void showSettingsWidget();

private:
    std::function<QWidget*()> m_settingsFactory;
    QPointer<QWidget> m_ownMainWidget;
    QPointer<QWidget> m_ownSettingsWidget;
    bool m_settingsEnabled = true;
};

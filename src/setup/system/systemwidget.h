#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class BusyDialog;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QRegExpValidator;
class System;

namespace Ui {
class SystemWidget;
}

// The "Utility" tab of the system settings: the instrument's information on
// one sub-page, the preferences, the places and names of saved files and
// screenshots and the factory reset on the other. Every change goes through
// the worker; the worker's initialized() reloads the whole page.
class ShownRefresh;
class SystemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SystemWidget(QWidget* parent = nullptr);
    ~SystemWidget() override;

    void setWorker(System* worker);
    System* worker() const { return m_worker; }
    // The busy panel of a factory reset in progress; null otherwise.
    BusyDialog* busyDialog() const;

public slots:
    // Shows what the worker holds (also for a page built after the worker
    // was filled).
    void initWidgetsFromWorker();
    void onStoreStatusChanged(bool enabled);
    // The application's settings switch: the instrument preferences that
    // the instrument may refuse while it measures.
    void setItemEnabled(bool enabled);

private slots:
    void onFileBtnClicked();
    void onImageBtnClicked();
    void onInitBtnClicked();
    void onResItemClicked(QAbstractButton* button);
    void onCrestItemClicked(QAbstractButton* button);
    void onInitFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showOptions();
    void setFileControlsEnabled(bool enabled);
    void commitName(QLineEdit* edit, bool image);
    QString chooseFolder(const QString& start);

    Ui::SystemWidget* ui;
    QPointer<System> m_worker;
    // Refills the page from the worker, while hidden only once it is shown.
    ShownRefresh* m_shownRefresh;
    QList<QLabel*> m_elementLabels;
    QList<QLabel*> m_typeLabels;
    QList<QLabel*> m_dateLabels;
    QList<QLabel*> m_stateLabels;
    QList<QLabel*> m_rangeLabels;
    QStringList m_elementList;
    bool m_pcStorage = true;
    QPointer<BusyDialog> m_busyDialog;
    QRegExpValidator* m_nameValidator;
};

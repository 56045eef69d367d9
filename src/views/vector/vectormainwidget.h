#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QGridLayout;
class Vector;
class VectorPlotter;

// The vector view: one to four phasor panes in a grid; a right click opens
// the view's settings page.
class VectorMainWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VectorMainWidget(QWidget* parent = nullptr);

    void setWorker(Vector* worker);
    const QList<VectorPlotter*>& plotters() const { return m_plotters; }
    QGridLayout* gridLayout() const { return m_layout; }

public slots:
    // Shows panes 0 to count - 1 (count is held to 1 to 4): two a row, but
    // three stand in one row.
    void arrange(int count);

signals:
    void showSettingsWidget();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QList<VectorPlotter*> m_plotters;
    QGridLayout* m_layout;
    QPointer<Vector> m_worker;
};

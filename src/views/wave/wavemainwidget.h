#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;
#include "views/wave/wave.h"

class WaveMainWidgetPlotter;

// What the main window shows of the wave view: one or two oscilloscope
// screens one above the other, the displayed traces dealt out to them, and
// a six-line cursor read-out floating over the bottom-right corner. A right
// click asks for the wave settings; a close request is ignored.
class WaveMainWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WaveMainWidget(QWidget* parent = nullptr);
    ~WaveMainWidget() override;

    void setWorker(Wave* worker);

    WaveMainWidgetPlotter* screen(int index) const { return index == 0 ? m_screens[0] : m_screens[1]; }
    int shownScreenCount() const { return m_shownScreens; }
    QLabel* readOut() const { return m_readOut; }

    // A number with an SI prefix: "12.35 ", "12.30 m" (digits significant digits).
    static QString siText(double value, int digits);
    // Whether cursor 1 (which 0) or 2 (which 1) sits on a trace that is shown.
    bool isCursorShown(int which) const;
    // The read-out text as the next paint sets it.
    QString readOutText() const;

signals:
    void showSettingsWidget();

public slots:
    void slotScreenSplit();
    void slotWaveMappingChanged();
    void cfgInit();
    // Repaints the view with its shown screens: the screens are opaque, so a
    // repaint of what lies around them leaves them out.
    void repaintScreens();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyMapping();
    void autoMapping();
    void definedMapping();
    void updateReadOut();
    int screenOfTrace(int k) const;

    const int m_traceBits[6] = {1, 2, 4, 8, 16, 32};
    int m_shownScreens = 1;
    QVBoxLayout* m_layout;
    QLabel* m_readOut;
    QPointer<Wave> m_worker;
    WaveMainWidgetPlotter* m_screens[2];
};

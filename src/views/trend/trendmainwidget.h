#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class Trend;
class TrendMainWidgetPlotter;

// What the main window shows of the trend view: one to four trend screens
// one above the other, the enabled channels dealt out over them, and the
// cursor read-out in the bottom-right corner. A right click opens the
// settings; a close request is ignored.
class TrendMainWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ScreenCount = 4;

    explicit TrendMainWidget(QWidget* parent = nullptr);
    ~TrendMainWidget() override;

    void setWorker(Trend* worker);
    TrendMainWidgetPlotter* screen(int index) const;
    int shownScreenCount() const { return m_shownScreens; }
    QLabel* readoutLabel() const { return m_label; }

    // The cursor read-out as it stands now (also what the label shows after
    // the next paint).
    QString readoutText();

    // Texts of the read-out, d digits.
    static QString readoutValueText(int digits, double value, const QString& unit = QString());
    static QString phaseText(int digits, double value);
    static QString timeText(int digits, double value);

signals:
    void showSettingsWidget();

public slots:
    void onTrendScreensChanged();
    void onTrendMappingChanged();
    void onSettingUpdate();
    // Repaints the shown screens and brings the read-out up to date; the
    // screens are opaque, so a repaint of the view (or of the window) leaves
    // them out, and the rest of the view (its margin) is not repainted.
    void repaintScreens();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateReadout();

    TrendMainWidgetPlotter* m_screens[ScreenCount];
    QLabel* m_label;
    QVBoxLayout* m_layout;
    QPointer<Trend> m_worker;
    int m_shownScreens = 1;
    // The view's size the read-out was last placed for.
    QSize m_readoutPlacedFor;
};

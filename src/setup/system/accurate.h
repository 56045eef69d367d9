#pragma once

#include "core/worker.h"

#include <QMap>
#include <QMetaObject>
#include <QString>

// The instrument's accuracy settings: the line filter (its frequency and
// its switch) and the frequency filter of each input element, averaging
// with its type and count, and the zero calibration. Each change goes out
// as its command and into the settings mirror; the next settings packet has
// the final word. The properties address element 0 and are kept in the
// program's settings file; the page calls the setters with the element.
class Accurate : public Worker
{
    Q_OBJECT
    Q_PROPERTY(uint lineFilter READ lineFilter WRITE setLineFilter NOTIFY lineFilterChanged)
    Q_PROPERTY(bool lineFilterOn READ lineFilterOn WRITE setLineFilterOn NOTIFY lineFilterOnChanged)
    Q_PROPERTY(bool freqFilterOn READ freqFilterOn WRITE setFreqFilterOn NOTIFY freqFilterOnChanged)
    Q_PROPERTY(bool averageOn READ averageOn WRITE setAverageOn NOTIFY averageOnChanged)
    Q_PROPERTY(uint avgType READ avgType WRITE setAvgType NOTIFY avgTypeChanged)
    Q_PROPERTY(uint avgCount READ avgCount WRITE setAvgCount NOTIFY avgCountChanged)

public:
    enum AverageType : uint
    {
        Linear = 1,
        Exponential = 2
    };

    explicit Accurate(QObject* parent = nullptr);

    // "OFF", "100", "500", "1000" by line filter index; empty beyond.
    static QString lineFilterText(uint index);

    // The filters are shared with the range page: with an instrument they
    // are read from its settings mirror, which every side writes.
    uint lineFilter(int element = 0) const;
    bool lineFilterOn(int element = 0) const;
    bool freqFilterOn(int element = 0) const;
    bool averageOn() const { return m_averageOn; }
    uint avgType() const { return m_avgType; }
    uint avgCount() const { return m_avgCount; }

    void setLineFilter(uint index, int element = 0);
    void setLineFilterOn(bool on, int element = 0);
    void setFreqFilterOn(bool on, int element = 0);
    void setAverageOn(bool on);
    void setAvgType(uint type);
    void setAvgCount(uint count);

signals:
    void lineFilterChanged();
    void lineFilterOnChanged();
    void freqFilterOnChanged();
    void averageOnChanged();
    void avgTypeChanged();
    void avgCountChanged();
    // The page re-reads the whole worker.
    void initialized();

public slots:
    // Zero calibration: the query goes through the stream engine, which
    // reads and drops the instrument's answer.
    void execZero();
    void onSettingsUpdated() override;
    void resetSettings() override;
    void onPASet() override;

private:
    static bool isElement(int element) { return element >= 0 && element <= 2; }
    bool displayMirroring() const;
    void restoreDefaults();
    void onIntegStatusChanged(const QString& status);

    QMap<int, uint> m_lineFilter;
    uint m_avgType = Exponential;
    QMap<int, bool> m_lineFilterOn;
    QMap<int, bool> m_freqFilterOn;
    bool m_averageOn = false;
    uint m_avgCount = 8;
    QMetaObject::Connection m_integConnection;
};

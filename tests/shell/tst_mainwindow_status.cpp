/*
 * Feeds state changes into a main window without an instrument and reads back what its child
 * widgets show. A change enters either as a signal emitted on the worker, which tests the
 * connection as well, or as a direct call of a private slot by name. The results are read from
 * widgets found by their object names, so renaming one in the form breaks the tests here. Every
 * test builds its own window, but within a test the window remembers earlier steps, so the order
 * of the steps in a data row matters. Tests that expect enabled widgets call live first, since a
 * widget counts as disabled while its parent is.
 */
#include "support/testenv.h"
#include "support/windowtest.h"
#include "support/instrumentdata.h"
#include "core/poweranalyzer.h"

#include "controls/abstractmessagebox.h"
#include "core/tesmond.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"

#include <QFrame>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

// The main window's lamps, read-outs, hold button and the integration and
// storage bars, driven through the status slots without a link.
class TestMainWindowStatus : public QObject
{
    Q_OBJECT

    template <typename T = QWidget> static T* child(QWidget& w, const QString& name)
    {
        // Searches the whole tree below the widget by type and name; the window keeps ownership of
        // the result.
        T* found = w.findChild<T*>(name);
        // Ends the whole test program instead of failing one test, because the callers use the
        // result without a check.
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }
    // Works for labels only: a widget of that name but another type ends in the qFatal of child.
    static QString text(QWidget& w, const char* name)
    {
        return child<QLabel>(w, QString::fromLatin1(name))->text();
    }
    // The lamps are checkable push buttons, and a lit lamp is a checked one.
    static bool lit(QWidget& w, const QString& name) { return child<QPushButton>(w, name)->isChecked(); }

    // Calls a private slot with arguments of any of its types.
    static void call(MainWindow& w, const char* slot, const QVariantList& args = {})
    {
        // An entry left untouched has no type name, which tells invokeMethod that the argument
        // list ends there.
        QGenericArgument a[3];
        // The entries point into args and copy nothing. Arguments past the third would be dropped
        // silently.
        for (int i = 0; i < args.size() && i < 3; ++i)
            a[i] = QGenericArgument(args.at(i).typeName(), args.at(i).constData());
        // The direct connection runs the slot before this returns, while args is still alive. The
        // type names must match the slot's signature: an int variant does not reach a slot that
        // takes a uint, and the call then reports failure.
        QVERIFY2(QMetaObject::invokeMethod(&w, slot, Qt::DirectConnection, a[0], a[1], a[2]), slot);
    }
    // The tool bar as on a live link: idle, it disables everything on it.
    static void live(MainWindow& w) { child(w, QStringLiteral("horToolBar"))->setEnabled(true); }
    // Goes straight to the slot, past the worker's signal; integrationBar covers the signal's
    // connection.
    static void integ(MainWindow& w, const QString& status) { call(w, "updateIntegStatus", {status}); }
    // The storage counterpart of integ; here storageBar covers the connection.
    static void store(MainWindow& w, const QString& status) { call(w, "updateStoreStatus", {status}); }

private slots:
    void init() { WindowTest::begin(); }

    void cleanup() { WindowTest::end(); }

    // ----- element and over-range lamps -----

    void elementLampsOnlyAppear_data()
    {
        // Each mask is one emission, sent in order to the same window. Bit 0 stands for element 1,
        // so 5, binary 101, shows elements 1 and 3.
        QTest::addColumn<QList<uint>>("masks");
        QTest::addColumn<QList<bool>>("shown"); // elements 1, 2, 3
        QTest::newRow("5: elements 1 and 3") << QList<uint>{5} << QList<bool>{true, false, true};
        // The second mask lacks the bit of element 3, yet its lamps stay: a mask can show lamps
        // but not take them away.
        QTest::newRow("5 then 1 hides nothing") << QList<uint>{5, 1} << QList<bool>{true, false, true};
        QTest::newRow("2") << QList<uint>{2} << QList<bool>{false, true, false};
        QTest::newRow("7") << QList<uint>{7} << QList<bool>{true, true, true};
        QTest::newRow("0") << QList<uint>{0} << QList<bool>{false, false, false};
        // Bits 3, 4 and 31 belong to no lamp and must not disturb the three that exist.
        QTest::newRow("bits above 3 ignored")
            << QList<uint>{8u | 16u | 0x80000000u} << QList<bool>{false, false, false};
        QTest::newRow("1, 2, 4 add up") << QList<uint>{1, 2, 4} << QList<bool>{true, true, true};
    }

    // One bit governs two lamps, the current and the voltage lamp of its element, so both kinds
    // are checked against the same expectation.
    void elementLampsOnlyAppear()
    {
        QFETCH(QList<uint>, masks);
        QFETCH(QList<bool>, shown);
        MainWindow w;
        for (uint mask : masks)
            emit w.worker()->elementChanged(mask);
        for (int e = 0; e < 3; ++e) {
            for (const char* kind : {"i", "u"}) {
                const QString name = QStringLiteral("%1%2OverIndicator").arg(QLatin1String(kind)).arg(e + 1);
                // The window is not shown here, so isVisible would be false for each lamp.
                // isHidden tells whether the lamp itself is hidden, whatever its parents are.
                QVERIFY2(child(w, name)->isHidden() != shown.at(e), qPrintable(name));
            }
        }
    }

    void overPeakLamps_data()
    {
        // Each step: element, the second argument (voltage), the third (current).
        QTest::addColumn<QList<QList<int>>>("steps");
        QTest::addColumn<QString>("litLamps");
        // The signal counts elements from 0 and the lamps from 1: element 1 with voltage set
        // lights u2.
        QTest::newRow("voltage of element 2") << QList<QList<int>>{{1, 1, 0}} << QStringLiteral("u2");
        QTest::newRow("current of element 1") << QList<QList<int>>{{0, 0, 1}} << QStringLiteral("i1");
        // Each signal carries the full state of its element, so the second step puts out the
        // current lamp as it lights the voltage lamp.
        QTest::newRow("element 2: current, then voltage only")
            << QList<QList<int>>{{1, 0, 1}, {1, 1, 0}} << QStringLiteral("u2");
        QTest::newRow("both of element 3") << QList<QList<int>>{{2, 1, 1}} << QStringLiteral("i3 u3");
        // The last step clears both lamps of element 1 but leaves i3 from the step before, as it
        // speaks for its own element only.
        QTest::newRow("elements keep their own state")
            << QList<QList<int>>{{0, 1, 1}, {2, 0, 1}, {0, 0, 0}} << QStringLiteral("i3");
        QTest::newRow("element 4 ignored")
            << QList<QList<int>>{{1, 1, 1}, {3, 0, 0}} << QStringLiteral("i2 u2");
        // The test casts -1 to uint, so the window receives 4294967295 and must treat it as out of
        // range.
        QTest::newRow("negative element ignored") << QList<QList<int>>{{-1, 1, 1}} << QString();
    }

    void overPeakLamps()
    {
        QFETCH(QList<QList<int>>, steps);
        QFETCH(QString, litLamps);
        MainWindow w;
        for (const QList<int>& s : steps)
            emit w.worker()->overPeakChanged(uint(s.at(0)), s.at(1) != 0, s.at(2) != 0);
        // Without SkipEmptyParts an empty text would give a list with one empty entry; here it
        // gives an empty list, meaning that no lamp is lit.
        const QStringList expected = litLamps.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const char* kind : {"i", "u"}) {
            // All six lamps are compared, so a lamp that lights by mistake fails the row just like
            // one that stays dark.
            for (int e = 1; e <= 3; ++e) {
                const QString lamp = QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(e);
                QCOMPARE(lit(w, lamp + QStringLiteral("OverIndicator")), expected.contains(lamp));
            }
        }
    }

    void filterLampsFollowElementsOneToThree_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("lamp");
        QTest::addColumn<QList<QList<int>>>("steps"); // on, element
        QTest::addColumn<bool>("lit");
        // Both filters follow the same rule, so every row below is added twice, once for each slot
        // and its lamp.
        const char* const kinds[][2] = {{"updateLineFilter", "lineFilterIndicator"},
                                        {"updateFreqFilter", "freqFilterIndicator"}};
        for (const auto& k : kinds) {
            // Puts the slot's name before the row's, as in "updateLineFilter: on 2", which keeps
            // the tags of the two filters apart.
            const auto row = [&](const char* name, const QList<QList<int>>& steps, bool lit) {
                QTest::addRow("%s: %s", k[0], name)
                    << QString::fromLatin1(k[0]) << QString::fromLatin1(k[1]) << steps << lit;
            };
            row("on 2", {{1, 2}}, true);
            row("on 2, off 2", {{1, 2}, {0, 2}}, false);
            // One lamp serves three elements and is lit while at least one of them has the filter
            // on. Here element 1 still has it after element 0 is switched off, so a single shared
            // flag would fail.
            row("on 0 and 1, off 0", {{1, 0}, {1, 1}, {0, 0}}, true);
            row("on 0 and 1, off both", {{1, 0}, {1, 1}, {0, 0}, {0, 1}}, false);
            row("element 3 does not count", {{1, 3}}, false);
            // Element 3 is out of range: its step neither lights the lamp nor keeps it lit once
            // element 0 is off again.
            row("element 3 on, 0 on and off", {{1, 3}, {1, 0}, {0, 0}}, false);
            row("negative element does not count", {{1, -1}}, false);
        }
    }

    void filterLampsFollowElementsOneToThree()
    {
        QFETCH(QString, slot);
        QFETCH(QString, lamp);
        QFETCH(QList<QList<int>>, steps);
        QFETCH(bool, lit);
        MainWindow w;
        // The comparison makes the first argument a bool and the second stays an int, the types
        // under which the slot is looked up.
        for (const QList<int>& s : steps)
            call(w, qPrintable(slot), {QVariant(s.at(0) != 0), QVariant(s.at(1))});
        // The fetched variable lit hides the helper of the same name, hence the class name in
        // front.
        QCOMPARE(TestMainWindowStatus::lit(w, lamp), lit);
    }

    // Every read-out reached through the worker's own signal, so the wiring
    // is checked with the slot.
    void readOutsFollowTheWorker_data()
    {
        QTest::addColumn<QString>("signal");
        // A variant lets texts, counts and switches share one column; the test converts each to
        // the type its signal takes.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QVariant>("expected"); // text, or checked state
        QTest::newRow("mode") << "mode" << QVariant(QStringLiteral("RMS")) << "modeLbl"
                              << QVariant(QStringLiteral("RMS"));
        QTest::newRow("update count")
            << "upCount" << QVariant(1234567) << "updateCountLbl" << QVariant(QStringLiteral("1234567"));
        QTest::newRow("negative count")
            << "upCount" << QVariant(-2) << "updateCountLbl" << QVariant(QStringLiteral("-2"));
        QTest::newRow("update rate") << "upRate" << QVariant(QStringLiteral("500ms")) << "updateRateLbl"
                                     << QVariant(QStringLiteral("500ms"));
        QTest::newRow("voltage range") << "volRange" << QVariant(QStringLiteral("600V")) << "updateVol"
                                       << QVariant(QStringLiteral("600V"));
        QTest::newRow("current range")
            << "curRange" << QVariant(QStringLiteral("5A")) << "updateCur" << QVariant(QStringLiteral("5A"));
        // The largest 32-bit unsigned value. If the count passed through a signed int on its way,
        // the label would read -1.
        QTest::newRow("store count, full range") << "storeCount" << QVariant(4294967295u) << "storeCountLbl"
                                                 << QVariant(QStringLiteral("4294967295"));
        QTest::newRow("scaling on") << "scaling" << QVariant(true) << "scalingIndicator" << QVariant(true);
        QTest::newRow("averaging on") << "avg" << QVariant(true) << "avgIndicator" << QVariant(true);
        QTest::newRow("max hold on") << "maxHold" << QVariant(true) << "maxholdIndicator" << QVariant(true);
        // The two filter signals also carry an element; the test sends 0, which is element 1.
        QTest::newRow("line filter element 1")
            << "lineFilter" << QVariant(true) << "lineFilterIndicator" << QVariant(true);
        QTest::newRow("frequency filter element 1")
            << "freqFilter" << QVariant(true) << "freqFilterIndicator" << QVariant(true);
    }

    void readOutsFollowTheWorker()
    {
        QFETCH(QString, signal);
        QFETCH(QVariant, value);
        QFETCH(QString, widget);
        QFETCH(QVariant, expected);
        MainWindow w;
        Tesmond* t = w.worker();
        // Turns the name in the data row into the typed signal, so a new signal needs a branch
        // here as well as a row. QFAIL leaves only this lambda, but the test is marked as failed.
        const auto emitValue = [&](const QVariant& v) {
            if (signal == QLatin1String("mode"))
                emit t->modeChanged(v.toString());
            else if (signal == QLatin1String("upCount"))
                emit t->upCountChanged(v.toInt());
            else if (signal == QLatin1String("upRate"))
                emit t->upRateChanged(v.toString());
            else if (signal == QLatin1String("volRange"))
                emit t->volRangeChanged(v.toString());
            else if (signal == QLatin1String("curRange"))
                emit t->curRangeChanged(v.toString());
            else if (signal == QLatin1String("storeCount"))
                emit t->storeCountChanged(v.toUInt());
            else if (signal == QLatin1String("scaling"))
                emit t->scalingChanged(v.toBool());
            else if (signal == QLatin1String("avg"))
                emit t->avgStatusChanged(v.toBool());
            else if (signal == QLatin1String("maxHold"))
                emit t->maxHoldChanged(v.toBool());
            else if (signal == QLatin1String("lineFilter"))
                emit t->lineFilterChanged(v.toBool(), 0);
            else if (signal == QLatin1String("freqFilter"))
                emit t->freqFilterChanged(v.toBool(), 0);
            else
                QFAIL("unknown signal");
        };
        emitValue(value);
        QWidget* target = child(w, widget);
        // The kind of widget decides how the expected value is read: as text for a label, as
        // checked state for a lamp.
        if (auto* label = qobject_cast<QLabel*>(target)) {
            QCOMPARE(label->text(), expected.toString());
        } else {
            auto* lamp = qobject_cast<QPushButton*>(target);
            QCOMPARE(lamp->isChecked(), expected.toBool());
            // A lamp follows the state both ways.
            emitValue(QVariant(false));
            QVERIFY(!lamp->isChecked());
        }
    }

    // Each step: the instrument's automatic-update setting, then the rate
    // text the worker sends with it.
    void updateRateGatesIntegrationAndStorage_data()
    {
        // The two lists run in step: entry i of the setting is delivered just before entry i of
        // the rate text, so they need the same length.
        QTest::addColumn<QList<bool>>("automatic");
        QTest::addColumn<QStringList>("rates");
        QTest::addColumn<bool>("barsEnabled");
        QTest::newRow("Auto") << QList<bool>{true} << QStringList{"Auto"} << false;
        QTest::newRow("Auto twice") << QList<bool>{true, true} << QStringList{"Auto", "Auto"} << false;
        // Leaving automatic mode has to give both bars back, however often Auto was reported
        // before.
        QTest::newRow("Auto, then 500ms")
            << QList<bool>{true, true, false} << QStringList{"Auto", "Auto", "500ms"} << true;
        QTest::newRow("fixed rate") << QList<bool>{false} << QStringList{"1s"} << true;
        QTest::newRow("500ms, then Auto") << QList<bool>{false, true} << QStringList{"500ms", "Auto"} << false;
        // The text is translated: the setting decides, whatever it reads.
        QTest::newRow("translated Auto") << QList<bool>{true} << QStringList{QString::fromUtf8("自动")} << false;
        QTest::newRow("fixed rate after translated Auto")
            << QList<bool>{true, false} << QStringList{QString::fromUtf8("自动"), "200ms"} << true;
        // The counterpart of the translated rows: the label reads "Auto", but the setting says
        // fixed rate, so the bars stay enabled.
        QTest::newRow("text alone decides nothing") << QList<bool>{false} << QStringList{"Auto"} << true;
    }

    void updateRateGatesIntegrationAndStorage()
    {
        QFETCH(QList<bool>, automatic);
        QFETCH(QStringList, rates);
        QFETCH(bool, barsEnabled);
        TestEnv::clearSettings();
        MainWindow w;
        // Needed for the rows that expect enabled bars: in a disabled tool bar isEnabled would be
        // false for them whatever the rate.
        live(w);
        PowerAnalyzer* pa = w.worker()->powerAnalyzer();
        QVERIFY(pa);
        for (int i = 0; i < rates.size(); ++i) {
            // The two texts differ only in AUTOUPDATE; a settings block without that key stands
            // for a fixed rate. It is delivered before the signal, so the new setting is already
            // in place when the window reacts.
            InstrumentData::deliverSettings(*pa, automatic.at(i) ? QByteArray("[SYS]\nUPDATERATE=200\nAUTOUPDATE=true\n")
                                                                 : QByteArray("[SYS]\nUPDATERATE=200\n"));
            emit w.worker()->upRateChanged(rates.at(i));
        }
        // The label shows the text as it was sent, even where that text has no say in the
        // enabling.
        QCOMPARE(text(w, "updateRateLbl"), rates.last());
        QCOMPARE(child(w, "integWidget")->isEnabled(), barsEnabled);
        QCOMPARE(child(w, "storeWidget")->isEnabled(), barsEnabled);
    }

    void holdButton_data()
    {
        QTest::addColumn<QList<bool>>("states");
        QTest::addColumn<QString>("caption");
        // The caption names what the next click does, not the present state: a held display offers
        // "Start", a running one "Hold".
        QTest::newRow("held") << QList<bool>{true} << QStringLiteral("Start");
        QTest::newRow("released") << QList<bool>{true, false} << QStringLiteral("Hold");
        QTest::newRow("held again") << QList<bool>{true, false, true} << QStringLiteral("Start");
    }

    void holdButton()
    {
        QFETCH(QList<bool>, states);
        QFETCH(QString, caption);
        MainWindow w;
        // The last check expects an enabled button on the tool bar, which the idle bar would not
        // allow.
        live(w);
        for (bool held : states)
            emit w.worker()->held(held);
        QCOMPARE(text(w, "startLbl"), caption);
        QCOMPARE(child<QPushButton>(w, "startBtn")->isChecked(), states.last());
        // One measurement can be triggered only while the display is held.
        QCOMPARE(child(w, "singleBtn")->isEnabled(), states.last());
    }

    // ----- integration -----

    void integrationBar_data()
    {
        // The statuses are sent in order. The caption belongs to the start button and names the
        // next action, while the status is the read-out beside it: while running they are "Pause"
        // and "Start".
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<bool>("startChecked");
        QTest::addColumn<bool>("startEnabled");
        QTest::addColumn<bool>("resetEnabled");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("time"); // the set time is 3661 s
        QTest::newRow("Running") << QStringList{"Running"} << true << true << false << "Pause"
                                 << "Start"
                                 << "00:00:00";
        // "Stoped" is the exact spelling that the window understands.
        QTest::newRow("Stoped") << QStringList{"Running", "Stoped"} << false << true << true << "Start"
                                << "Pause"
                                << "00:00:00";
        // Held comes from a run, so the caption is still "Pause". The button is disabled and reset
        // is the only way on.
        QTest::newRow("Held keeps the caption")
            << QStringList{"Running", "Held"} << false << false << true << "Pause"
            << "Pause"
            << "00:00:00";
        // Running sets the display to zero and no elapsed time follows, so the 01:01:01 can only
        // be the set time put back by TimeUp: 3661 s are 1 h, 1 min and 1 s.
        QTest::newRow("TimeUp shows the set time")
            << QStringList{"Running", "TimeUp"} << false << false << true << "Pause"
            << "Time up"
            << "01:01:01";
        QTest::newRow("Reset after TimeUp")
            << QStringList{"Running", "TimeUp", "Reset"} << false << true << false << "Start"
            << "Ready"
            << "01:01:01";
        // Held left the display at zero, so here it is Reset that brings back the set time.
        QTest::newRow("Reset after Held")
            << QStringList{"Running", "Held", "Reset"} << false << true << false << "Start"
            << "Ready"
            << "01:01:01";
        // Only the checked state changes: caption, status and time stay as Running left them.
        QTest::newRow("Error only releases the button")
            << QStringList{"Running", "Error"} << false << true << false << "Pause"
            << "Start"
            << "00:00:00";
        QTest::newRow("Starting changes no widget")
            << QStringList{"Running", "Starting"} << true << true << false << "Pause"
            << "Start"
            << "00:00:00";
        // The comparison is exact. "running" in lower case, a word that is not in use and an empty
        // text all leave the running state alone.
        QTest::newRow("unknown text changes nothing")
            << QStringList{"Running", "running", "Paused", ""} << true << true << false << "Pause"
            << "Start"
            << "00:00:00";
    }

    void integrationBar()
    {
        QFETCH(QStringList, statuses);
        QFETCH(bool, startChecked);
        QFETCH(bool, startEnabled);
        QFETCH(bool, resetEnabled);
        QFETCH(QString, caption);
        QFETCH(QString, status);
        QFETCH(QString, time);
        MainWindow w;
        live(w);
        // The set time goes first because the idle window shows it at once; TimeUp and Reset have
        // to find it again later.
        emit w.worker()->integTimeChanged(3661);
        QCOMPARE(text(w, "integTimeLbl"), QStringLiteral("01:01:01"));
        for (const QString& s : statuses)
            emit w.worker()->integStatusChanged(s);
        QCOMPARE(child<QPushButton>(w, "integStartBtn")->isChecked(), startChecked);
        QCOMPARE(child(w, "integStartBtn")->isEnabled(), startEnabled);
        QCOMPARE(child(w, "integResetBtn")->isEnabled(), resetEnabled);
        QCOMPARE(text(w, "integStartLbl"), caption);
        QCOMPARE(text(w, "integStatusLbl"), status);
        QCOMPARE(text(w, "integTimeLbl"), time);
    }

    // Each read-out box: a blank between caption and value, and the longest
    // value clear of the box's edge.
    void readOutsFitTheirBoxes_data()
    {
        QTest::addColumn<uint>("seconds");
        QTest::addColumn<QString>("status");
        QTest::newRow("ready, no time") << 0u << "Reset";
        QTest::newRow("running, 10000 hours") << 36000000u << "Running";
        QTest::newRow("time up, 99999 hours") << 359999999u << "TimeUp";
    }

    void readOutsFitTheirBoxes()
    {
        QFETCH(uint, seconds);
        QFETCH(QString, status);
        MainWindow w;
        live(w);
        // The distances checked below depend on real geometry, so the window gets a fixed size and
        // is shown before anything is measured.
        w.resize(1280, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        integ(w, status);
        emit w.worker()->integTimeChanged(seconds);
        store(w, QStringLiteral("Running"));
        emit w.worker()->storeCountChanged(99999999);
        // A layout gives no room to a hidden widget, so these labels are shown explicitly before
        // their places are measured.
        for (const char* name : {"integStatusLbl", "storeStatusLbl", "storeCountLbl"})
            child(w, QLatin1String(name))->show();
        // Each row names the box, the caption label and the value label beside it.
        const char* const rows[][3] = {{"frame_IntegStatu", "label_20", "integStatusLbl"},
                                       {"frame_IntegStatu", "label_21", "integTimeLbl"},
                                       {"frame_StoreStatu", "label_22", "storeStatusLbl"},
                                       {"frame_StoreStatu", "label_25", "storeCountLbl"}};
        for (const auto& row : rows) {
            auto* frame = child<QFrame>(w, QLatin1String(row[0]));
            // New texts and newly shown labels only mark the layout as outdated. This applies it
            // now, so that the positions read next are current.
            frame->layout()->activate();
            auto* caption = child<QLabel>(w, QLatin1String(row[1]));
            auto* value = child<QLabel>(w, QLatin1String(row[2]));
            // Where each text's ink starts and ends in the frame (left aligned).
            auto left = [frame](QLabel* l) { return l->mapTo(frame, l->contentsRect().topLeft()).x(); };
            // Uses the width of the text, not of the label: a label wider than its text would hide
            // a missing gap, and a narrower one would hide a cut text.
            auto right = [&left](QLabel* l) { return left(l) + l->fontMetrics().horizontalAdvance(l->text()); };
            const QString what = QStringLiteral("%1 %2 in %3").arg(caption->text(), value->text(), row[0]);
            // At least 3 pixels between the texts: a caption that starts at 10 and is 40 wide ends
            // at 50, so the value may start at 53 or later.
            QVERIFY2(left(value) - right(caption) >= 3, qPrintable(what));
            // The right edge of a QRect is its last pixel inside, hence the 1: a text 100 wide in
            // a label from 0 to 99 ends at 100 and just fits.
            QVERIFY2(right(value) <= value->mapTo(frame, value->contentsRect().topRight()).x() + 1,
                     qPrintable(what + QStringLiteral(": cut")));
            // Measured against the box, not the label, since a label may itself reach up to the
            // border.
            QVERIFY2(frame->width() - right(value) >= 4, qPrintable(what + QStringLiteral(": at the edge")));
            QVERIFY2(left(caption) >= 4, qPrintable(what + QStringLiteral(": at the left edge")));
        }
    }

    void integrationTimeText_data()
    {
        QTest::addColumn<uint>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << 0u << "00:00:00";
        QTest::newRow("59 s") << 59u << "00:00:59";
        QTest::newRow("one hour less a second") << 3599u << "00:59:59";
        // 27 hours are 97200 s; of the remaining 2800 s, 46 minutes take 2760 and 40 s are left.
        QTest::newRow("100000 s") << 100000u << "27:46:40";
        // Hours do not roll over into days and are not cut to two digits: 360000 / 3600 is 100.
        QTest::newRow("hours past two digits") << 360000u << "100:00:00";
        // The largest uint: 1193046 hours take 4294965600 s, and the remaining 1695 s are 28
        // minutes and 15 s. Signed arithmetic would go wrong here.
        QTest::newRow("largest") << 4294967295u << "1193046:28:15";
    }

    // The same seconds go through both slots, so the set time and the elapsed time must be written
    // in the same form.
    void integrationTimeText()
    {
        QFETCH(uint, seconds);
        QFETCH(QString, shown);
        MainWindow w;
        // The set time while idle, the elapsed time while running.
        call(w, "updateIntegTime", {seconds});
        QCOMPARE(text(w, "integTimeLbl"), shown);
        // Has to come before the elapsed time, which the window ignores while integration is idle.
        // It also sets the display to zero, so the second comparison cannot pass on the text left
        // by the first.
        integ(w, QStringLiteral("Running"));
        call(w, "updateIntegElapsedTime", {seconds});
        QCOMPARE(text(w, "integTimeLbl"), shown);
    }

    // Follows the one time label through a whole run, as it changes between the set time and the
    // elapsed time.
    void integrationTimeWhileRunning()
    {
        MainWindow w;
        Tesmond* t = w.worker();
        emit t->integTimeChanged(600);
        // The elapsed time counts only while integration runs.
        emit t->integElapsedTimeChanged(5);
        QCOMPARE(text(w, "integTimeLbl"), QStringLiteral("00:10:00"));
        // The start itself sets the display to zero, before any elapsed time has arrived.
        emit t->integStatusChanged(QStringLiteral("Running"));
        QCOMPARE(text(w, "integTimeLbl"), QStringLiteral("00:00:00"));
        emit t->integElapsedTimeChanged(61);
        QCOMPARE(text(w, "integTimeLbl"), QStringLiteral("00:01:01"));
        // A new set time is kept but does not replace the elapsed time.
        emit t->integTimeChanged(500);
        QCOMPARE(text(w, "integTimeLbl"), QStringLiteral("00:01:01"));
        // After the stop the display freezes at the last elapsed time; the 70 s that arrive late
        // must not show.
        emit t->integStatusChanged(QStringLiteral("Stoped"));
        emit t->integElapsedTimeChanged(70);
        QCOMPARE(text(w, "integTimeLbl"), QStringLiteral("00:01:01"));
        // Reset goes back to the set time, and to the newer one: 500 s are 8 min 20 s, so the
        // value sent during the run was kept.
        emit t->integStatusChanged(QStringLiteral("Reset"));
        QCOMPARE(text(w, "integTimeLbl"), QStringLiteral("00:08:20"));
    }

    // ----- storage -----

    void storageBar_data()
    {
        // Unlike integration, storage leaves the reset button enabled while it runs, and its count
        // stays as it was when the state changes, except on Reset.
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<bool>("startChecked");
        QTest::addColumn<bool>("resetEnabled");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("count"); // 42 stored before
        QTest::newRow("Running") << QStringList{"Running"} << true << true << "Pause"
                                 << "Start"
                                 << "42";
        QTest::newRow("Stoped") << QStringList{"Running", "Stoped"} << false << true << "Start"
                                << "Pause"
                                << "42";
        // The count becomes an empty text, not "0".
        QTest::newRow("Reset empties the count")
            << QStringList{"Running", "Stoped", "Reset"} << false << false << "Start"
            << "Ready"
            << "";
        // As for integration, an error unchecks the button and leaves the texts of the running
        // state in place.
        QTest::newRow("Error only releases the button")
            << QStringList{"Running", "Error"} << false << true << "Pause"
            << "Start"
            << "42";
        // A start may take seconds on a share far away: the read-out says so.
        QTest::newRow("Starting after a pause shows in the status only")
            << QStringList{"Running", "Stoped", "Starting"} << false << true << "Start"
            << "Starting"
            << "42";
        // The earlier Reset has already emptied the count. Starting must not bring it back, and
        // the second Reset must clear the "Starting" from the status.
        QTest::newRow("Starting called off is Ready")
            << QStringList{"Running", "Stoped", "Reset", "Starting", "Reset"} << false << false << "Start"
            << "Ready"
            << "";
        // Here nothing ran before: the error alone is not expected to give "Ready", the Reset that
        // follows it is.
        QTest::newRow("Starting refused is Ready")
            << QStringList{"Starting", "Error", "Reset"} << false << false << "Start"
            << "Ready"
            << "";
        // Held and TimeUp exist for integration only, and "stoped" fails on its lower case, so the
        // bar still shows the running state.
        QTest::newRow("integration states mean nothing here")
            << QStringList{"Running", "Held", "TimeUp", "stoped"} << true << true << "Pause"
            << "Start"
            << "42";
    }

    void storageBar()
    {
        QFETCH(QStringList, statuses);
        QFETCH(bool, startChecked);
        QFETCH(bool, resetEnabled);
        QFETCH(QString, caption);
        QFETCH(QString, status);
        QFETCH(QString, count);
        MainWindow w;
        live(w);
        // Sent before the first status, so that the rows show which states keep the 42 and which
        // one clears it.
        emit w.worker()->storeCountChanged(42);
        for (const QString& s : statuses)
            emit w.worker()->storeStatusChanged(s);
        QCOMPARE(child<QPushButton>(w, "storeStartBtn")->isChecked(), startChecked);
        QCOMPARE(child(w, "storeResetBtn")->isEnabled(), resetEnabled);
        QCOMPARE(text(w, "storeStartLbl"), caption);
        QCOMPARE(text(w, "storeStatusLbl"), status);
        QCOMPARE(text(w, "storeCountLbl"), count);
    }

    // ----- the worker's nested settings disable -----

    void settingsDisableIsHeldOncePerBar_data()
    {
        // Steps: "i:" integration status, "s:" storage status.
        QTest::addColumn<QStringList>("steps");
        // The expected value of the worker's counter after the last step. Each bar may add one at
        // most and may take back only what it added itself, so the counter stays between 0 and 2.
        QTest::addColumn<int>("disabled");
        QTest::newRow("integration starting") << QStringList{"i:Starting"} << 1;
        QTest::newRow("integration starting, reset") << QStringList{"i:Starting", "i:Reset"} << 0;
        QTest::newRow("integration start failed") << QStringList{"i:Starting", "i:Error"} << 0;
        // A repeated Starting must not add a second one, since the single Reset or Error that
        // follows gives back only one.
        QTest::newRow("integration starting twice") << QStringList{"i:Starting", "i:Starting"} << 1;
        // Starting adds one and the end of the cycle must be back at 0. The second Running comes
        // without a Starting and must not leave one behind.
        QTest::newRow("integration full cycle")
            << QStringList{"i:Starting", "i:Running", "i:Stoped", "i:Running", "i:TimeUp", "i:Reset"} << 0;
        // Nothing was taken, so nothing may be given back; the counter must not drop below 0.
        QTest::newRow("integration reset alone gives nothing back") << QStringList{"i:Reset"} << 0;
        QTest::newRow("storage starting") << QStringList{"s:Starting"} << 1;
        QTest::newRow("storage start failed") << QStringList{"s:Starting", "s:Error"} << 0;
        QTest::newRow("storage starting twice, reset")
            << QStringList{"s:Starting", "s:Starting", "s:Reset"} << 0;
        QTest::newRow("both hold one each") << QStringList{"i:Starting", "s:Starting"} << 2;
        // Two are held, one for each bar; the integration reset gives back its own and leaves 1.
        QTest::newRow("integration reset keeps storage's")
            << QStringList{"i:Starting", "s:Starting", "i:Reset"} << 1;
        // The second storage reset finds nothing of its own left and must not touch the one that
        // integration holds.
        QTest::newRow("storage reset keeps integration's")
            << QStringList{"i:Starting", "s:Starting", "s:Reset", "s:Reset"} << 1;
        // Integration never started here, so its reset must not free the settings while storage is
        // still starting.
        QTest::newRow("a reset without start keeps the other's") << QStringList{"s:Starting", "i:Reset"} << 1;
        QTest::newRow("an error of the other bar keeps it") << QStringList{"i:Starting", "s:Error"} << 1;
        QTest::newRow("both released") << QStringList{"s:Starting", "i:Starting", "i:Error", "s:Reset"} << 0;
        QTest::newRow("started again after an error")
            << QStringList{"i:Starting", "i:Error", "i:Starting"} << 1;
    }

    void settingsDisableIsHeldOncePerBar()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, disabled);
        MainWindow w;
        // The expected values are absolute, so they hold only if a new window starts with nothing
        // disabled.
        QCOMPARE(w.worker()->settingsDisabledCount(), 0);
        for (const QString& step : steps) {
            // The two-character prefix is cut off and the rest is the status. A step that does not
            // begin with "i:" goes to storage.
            const QString status = step.mid(2);
            if (step.startsWith(QLatin1String("i:")))
                integ(w, status);
            else
                store(w, status);
        }
        QCOMPARE(w.worker()->settingsDisabledCount(), disabled);
    }

    // ----- language change -----

    void languageChangeKeepsTheStateTexts_data()
    {
        // A language change sets the form's texts anew, so the window has to put back the texts
        // that belong to the present state. Each row brings both bars and the hold button into a
        // state first.
        QTest::addColumn<QStringList>("integStatuses");
        QTest::addColumn<QStringList>("storeStatuses");
        QTest::addColumn<bool>("held");
        // Expected: integration status, integration caption, storage status,
        // storage caption, hold caption.
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("idle") << QStringList() << QStringList() << false
                              << QStringList{"Ready", "Start", "Ready", "Start", "Hold"};
        QTest::newRow("integration time up") << QStringList{"Running", "TimeUp"} << QStringList() << false
                                             << QStringList{"Time up", "Pause", "Ready", "Start", "Hold"};
        QTest::newRow("integration held") << QStringList{"Running", "Held"} << QStringList() << false
                                          << QStringList{"Pause", "Pause", "Ready", "Start", "Hold"};
        QTest::newRow("both running") << QStringList{"Running"} << QStringList{"Running"} << false
                                      << QStringList{"Start", "Pause", "Start", "Pause", "Hold"};
        QTest::newRow("both stopped") << QStringList{"Running", "Stoped"} << QStringList{"Running", "Stoped"}
                                      << false << QStringList{"Pause", "Start", "Pause", "Start", "Hold"};
        // The refused start leaves the running texts "Start" and "Pause", and these must come
        // back, not those of the idle bar.
        QTest::newRow("integration start refused while running")
            << QStringList{"Running", "Error"} << QStringList() << false
            << QStringList{"Start", "Pause", "Ready", "Start", "Hold"};
        QTest::newRow("storage starting")
            << QStringList() << QStringList{"Starting"} << false
            << QStringList{"Ready", "Start", "Starting", "Start", "Hold"};
        // Status and caption come from different steps: "Starting" from the last one, "Start" from
        // the stop before it. Both have to be remembered.
        QTest::newRow("storage starting after a stop")
            << QStringList() << QStringList{"Running", "Stoped", "Starting"} << false
            << QStringList{"Ready", "Start", "Starting", "Start", "Hold"};
        QTest::newRow("storage start refused while running")
            << QStringList() << QStringList{"Running", "Error"} << false
            << QStringList{"Ready", "Start", "Start", "Pause", "Hold"};
        QTest::newRow("display held") << QStringList() << QStringList() << true
                                      << QStringList{"Ready", "Start", "Ready", "Start", "Start"};
    }

    void languageChangeKeepsTheStateTexts()
    {
        QFETCH(QStringList, integStatuses);
        QFETCH(QStringList, storeStatuses);
        QFETCH(bool, held);
        QFETCH(QStringList, texts);
        MainWindow w;
        for (const QString& s : integStatuses)
            integ(w, s);
        for (const QString& s : storeStatuses)
            store(w, s);
        call(w, "updateHold", {held});
        // The order must match that of the expected texts, as both are read with the same index.
        const char* const labels[] = {"integStatusLbl", "integStartLbl", "storeStatusLbl", "storeStartLbl",
                                      "startLbl"};
        // Checks the state before any language change, so a wrong start is not mistaken for a
        // fault in the translation.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(text(w, labels[i]), texts.at(i));
        // The expected English texts also serve as translation keys. With no translator installed,
        // translate returns the key itself, so the same check works for both languages. A failure
        // leaves only the lambda, not the test.
        const auto verify = [&](const QString& language) {
            for (int i = 0; i < 5; ++i) {
                const QString expected = QCoreApplication::translate("MainWindow", qPrintable(texts.at(i)));
                QVERIFY2(
                    text(w, labels[i]) == expected,
                    qPrintable(QStringLiteral("%1, %2: %3 instead of %4")
                                   .arg(language, QLatin1String(labels[i]), text(w, labels[i]), expected)));
            }
        };
        // No translator is involved yet, so the texts must come out unchanged. A window that only
        // set its form's texts anew would lose the state's texts here.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&w, &change);
        verify(QStringLiteral("English again"));
        // Installing a translator tells every widget that the language changed.
        QTranslator chinese;
        QVERIFY(chinese.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
        QVERIFY(QCoreApplication::installTranslator(&chinese));
        // The test does not return to an event loop, so events still waiting are delivered here,
        // before the labels are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        // Makes sure the translations are really in use. Otherwise translate would return the
        // English keys and the next check would pass with nothing translated.
        QVERIFY(QCoreApplication::translate("MainWindow", "Hold") != QLatin1String("Hold"));
        verify(QStringLiteral("Chinese"));
        // Every read-out has a Chinese text of its own, not the English one.
        for (int i = 0; i < 5; ++i)
            QVERIFY2(text(w, labels[i]) != texts.at(i),
                     qPrintable(QStringLiteral("%1 untranslated: %2").arg(QLatin1String(labels[i]), texts.at(i))));
        // Going back must work as well: the English texts have to be rebuilt from the state, not
        // from the Chinese labels. It also leaves the application in English for the rows that
        // follow.
        QCoreApplication::removeTranslator(&chinese);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        verify(QStringLiteral("English"));
    }
};

TESMOND_TEST_MAIN(TestMainWindowStatus)
#include "tst_mainwindow_status.moc"

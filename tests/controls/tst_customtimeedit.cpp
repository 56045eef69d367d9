/*
 * Checks the time editor through its three line edits: the tests type into the hour, minute and
 * second parts, press Return, and compare what the parts show with what timeChanged reports. Each
 * signal spy is attached after the starting state is set, so it sees nothing but the step under
 * test. Table rows drive the editing, maximum and validator tests, while the defaults and the top
 * of the unsigned range have tests of their own.
 */
#include "support/testenv.h"

#include "controls/customtimeedit.h"
#include "controls/timevalidator.h"

#include <QLineEdit>

namespace {
QString shown(const CustomTimeEdit& edit)
{
    return edit.hourEdit()->text() + ':' + edit.minuteEdit()->text() + ':' + edit.secondEdit()->text();
}

// Picks the edit a step names by its first letter. Any letter other than h or m falls through to
// the seconds edit, so a mistyped step would go there silently.
QLineEdit* part(const CustomTimeEdit& edit, QChar which)
{
    return which == 'h' ? edit.hourEdit() : which == 'm' ? edit.minuteEdit() : edit.secondEdit();
}
} // namespace

class TestCustomTimeEdit : public QObject
{
    Q_OBJECT
private slots:
    void starts()
    {
        CustomTimeEdit edit;
        QCOMPARE(shown(edit), QStringLiteral("00:00:00"));
        QCOMPARE(edit.maximum(), 3600u);
        QCOMPARE(edit.minimum(), 0u);
        QCOMPARE(edit.hourEdit()->maxLength(), 2);
        QCOMPARE(edit.minuteEdit()->maxLength(), 2);
    }

    // Each step types into one part ("h", "m" or "s") after clearing it and
    // presses Return: what is shown and what is reported afterwards.
    void editing_data()
    {
        QTest::addColumn<uint>("maximum");
        QTest::addColumn<uint>("minimum");
        QTest::addColumn<uint>("start");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QList<uint>>("reported");
        using L = QList<uint>;
        // One hour reaches the limit exactly and is reported as 3600. Adding 30 minutes makes
        // 5400, which is cut back to 3600 and reported a second time.
        QTest::newRow("clamped to the maximum")
            << 3600u << 0u << 0u << QStringList{"h1", "m30"} << "01:00:00" << L{3600, 3600};
        QTest::newRow("hour above the range refused")
            << 3600u << 0u << 0u << QStringList{"h2"} << "00:00:00" << L{};
        // The 6 is taken, but the 0 would make 60 and is refused while typing, so Return commits 6
        // minutes: 6 * 60 = 360.
        QTest::newRow("sixty minutes refused")
            << 3600u << 0u << 0u << QStringList{"m60"} << "00:06:00" << L{360};
        QTest::newRow("minus refused") << 3600u << 0u << 0u << QStringList{"s-5"} << "00:00:05" << L{5};
        QTest::newRow("one digit padded") << 3600u << 0u << 0u << QStringList{"s5"} << "00:00:05" << L{5};
        // 125 s is 2 min 5 s. Return on the emptied minutes brings 02 back and reports nothing,
        // whereas a part retyped with the same value is reported.
        QTest::newRow("cleared part restored")
            << 3600u << 0u << 125u << QStringList{"m"} << "00:02:05" << L{};
        QTest::newRow("in range kept as typed")
            << 3600u << 0u << 0u << QStringList{"m12", "s34"} << "00:12:34" << L{720, 754};
        QTest::newRow("unchanged still reported")
            << 3600u << 0u << 61u << QStringList{"s01"} << "00:01:01" << L{61};
        QTest::newRow("raised to the minimum")
            << 3600u << 60u << 60u << QStringList{"m00"} << "00:01:00" << L{60};
        // 05 typed into 1 min 40 s gives 65 s, below the minimum of 100, so the whole value goes
        // back to 100 s and not just the seconds part.
        QTest::newRow("seconds below the minimum")
            << 3600u << 100u << 100u << QStringList{"s05"} << "00:01:40" << L{100};
        QTest::newRow("ten thousand hours")
            << 36000000u << 0u << 0u << QStringList{"h10000"} << "10000:00:00" << L{36000000};
        // 36000000 s is 10000 h. The last 1 would make 10001 and is refused, which leaves 1000 h
        // in the part: 1000 * 3600 = 3600000.
        QTest::newRow("beyond ten thousand hours refused")
            << 36000000u << 0u << 0u << QStringList{"h10001"} << "1000:00:00" << L{3600000};
    }
    void editing()
    {
        QFETCH(uint, maximum);
        QFETCH(uint, minimum);
        QFETCH(uint, start);
        QFETCH(QStringList, steps);
        QFETCH(QString, display);
        QFETCH(QList<uint>, reported);

        CustomTimeEdit edit;
        edit.setMaximum(maximum);
        edit.setMinimum(minimum);
        edit.setTime(start);
        QSignalSpy changed(&edit, &CustomTimeEdit::timeChanged);
        for (const QString& step : steps) {
            QLineEdit* target = part(edit, step.at(0));
            target->clear();
            // A step of one letter types nothing here, so Return then meets an empty part.
            QTest::keyClicks(target, step.mid(1));
            QTest::keyClick(target, Qt::Key_Return);
        }
        QCOMPARE(shown(edit), display);
        QList<uint> values;
        for (const QList<QVariant>& args : changed)
            values << args.at(0).toUInt();
        // Comparing the whole list checks the number and order of the reports as well as their
        // values.
        QCOMPARE(values, reported);
    }

    void setMaximum_data()
    {
        QTest::addColumn<uint>("minimum");
        QTest::addColumn<uint>("value");
        QTest::addColumn<uint>("newMaximum");
        QTest::addColumn<uint>("maximum");
        QTest::addColumn<int>("hourLength");
        QTest::addColumn<QString>("display");
        // 10000 hours take five digits, so the hour part must grow to five characters. With half
        // an hour as the maximum it stays at two.
        QTest::newRow("ten thousand hours") << 0u << 0u << 36000000u << 36000000u << 5 << "00:00:00";
        QTest::newRow("value clamped silently") << 0u << 3000u << 1800u << 1800u << 2 << "00:30:00";
        // A maximum equal to the minimum is refused just as a smaller one is: 3600 stays in force
        // and the 3000 s still show as 50 minutes.
        QTest::newRow("not above the minimum") << 100u << 3000u << 100u << 3600u << 2 << "00:50:00";
        QTest::newRow("below the minimum") << 100u << 3000u << 50u << 3600u << 2 << "00:50:00";
    }
    void setMaximum()
    {
        QFETCH(uint, minimum);
        QFETCH(uint, value);
        QFETCH(uint, newMaximum);
        QFETCH(uint, maximum);
        QFETCH(int, hourLength);
        QFETCH(QString, display);
        CustomTimeEdit edit;
        edit.setMinimum(minimum);
        edit.setTime(value);
        QSignalSpy changed(&edit, &CustomTimeEdit::timeChanged);
        edit.setMaximum(newMaximum);
        QCOMPARE(edit.maximum(), maximum);
        QCOMPARE(edit.hourEdit()->maxLength(), hourLength);
        QCOMPARE(shown(edit), display);
        // The setter stays silent even where it moves the value, as from 3000 to 1800.
        QCOMPARE(changed.count(), 0);
    }

    void hugeMaximumDoesNotWrap()
    {
        CustomTimeEdit edit;
        edit.setMaximum(4294967295u); // 1193046 h 28 min 15 s
        // setText does not pass through a line edit's validator and does not end an edit, so the
        // parts can be filled here without a report.
        edit.hourEdit()->setText("1193046");
        edit.minuteEdit()->setText("59");
        QSignalSpy changed(&edit, &CustomTimeEdit::timeChanged);
        edit.secondEdit()->clear();
        QTest::keyClicks(edit.secondEdit(), "59");
        QTest::keyClick(edit.secondEdit(), Qt::Key_Return);
        QCOMPARE(changed.count(), 1);
        // 1193046:59:59 is 4294969199 s, 1904 above the largest 32-bit value. A sum kept in 32
        // bits would wrap round to 1903 instead of stopping at the maximum.
        QCOMPARE(changed.at(0).at(0).toUInt(), 4294967295u);
    }

    void timeValidator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        // A line edit signals Return only while its validator calls the text Acceptable. With
        // Intermediate here, Return on a cleared part would go unnoticed.
        QTest::newRow("empty") << "" << int(QValidator::Acceptable);
        QTest::newRow("in range") << "59" << int(QValidator::Acceptable);
        QTest::newRow("padded") << "05" << int(QValidator::Acceptable);
        QTest::newRow("above") << "60" << int(QValidator::Invalid);
        QTest::newRow("minus") << "-" << int(QValidator::Invalid);
        QTest::newRow("letters") << "a" << int(QValidator::Invalid);
    }
    void timeValidator()
    {
        QFETCH(QString, input);
        QFETCH(int, state);
        TimeValidator validator(0, 59);
        // validate takes the text and the cursor position by reference, so both need variables.
        int pos = 0;
        QCOMPARE(int(validator.validate(input, pos)), state);
    }
};

TESMOND_TEST_MAIN(TestCustomTimeEdit)
#include "tst_customtimeedit.moc"

#include "support/testenv.h"

#include "controls/doublevalidator.h"
#include "controls/elementlineedit.h"
#include "controls/intvalidator.h"
#include "controls/mylineedit.h"

namespace {
// A field set up the way every settings page does it.
void configure(MyLineEdit& edit, int kind, double bottom, double top, int digits, int decimals)
{
    edit.setValidatorType(kind);
    edit.setRange(bottom, top);
    edit.setDigits(digits, decimals);
}

// The field takes its reference text when it gains the focus.
void focusIn(MyLineEdit& edit)
{
    QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&edit, &event);
}
} // namespace

class TestMyLineEdit : public QObject
{
    Q_OBJECT
private slots:
    void doubleValidator_data()
    {
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        const double B = -99999.998, T = 99999.999;
        const int ok = QValidator::Acceptable, bad = QValidator::Invalid;
        QTest::newRow("empty") << B << T << 8 << 3 << "" << ok;
        QTest::newRow("in range") << B << T << 8 << 3 << "12.345" << ok;
        QTest::newRow("four decimals") << B << T << 8 << 3 << "12.3456" << bad;
        QTest::newRow("above, no way back") << B << T << 8 << 3 << "100000" << bad;
        QTest::newRow("below, no way back") << B << T << 8 << 3 << "-99999.999" << bad;
        QTest::newRow("bottom itself") << B << T << 8 << 3 << "-99999.998" << ok;
        QTest::newRow("leading point") << B << T << 8 << 3 << ".5" << bad;
        QTest::newRow("leading zeros") << B << T << 8 << 3 << "00.5" << bad;
        QTest::newRow("zero point five") << B << T << 8 << 3 << "0.5" << ok;
        QTest::newRow("negative leading zeros") << B << T << 8 << 3 << "-05" << bad;
        QTest::newRow("trailing point") << B << T << 8 << 3 << "12." << ok;
        QTest::newRow("exponent") << B << T << 8 << 3 << "1.5e3" << ok;
        QTest::newRow("exponent capital") << B << T << 8 << 3 << "1.5E3" << ok;
        QTest::newRow("lone minus") << B << T << 8 << 3 << "-" << ok;
        QTest::newRow("not a number") << B << T << 8 << 3 << "1a" << bad;
        QTest::newRow("too many characters") << B << T << 8 << 3 << "9999.9999" << bad;
        QTest::newRow("lone minus, no negatives") << 0.0 << 100.0 << 8 << 3 << "-" << bad;
        QTest::newRow("negative, no negatives") << 0.0 << 100.0 << 8 << 3 << "-5" << bad;
        QTest::newRow("below but reachable") << 10.0 << 100.0 << 8 << 3 << "5" << ok;
        QTest::newRow("above the range") << 10.0 << 100.0 << 8 << 3 << "101" << bad;
        QTest::newRow("decimal below, left to the end") << 10.0 << 100.0 << 8 << 3 << "1.5" << ok;
        QTest::newRow("negative range, above but reachable") << -100.0 << -10.0 << 8 << 3 << "-5" << ok;
        QTest::newRow("negative range, decimal above") << -100.0 << -10.0 << 8 << 3 << "-5.5" << ok;
        QTest::newRow("negative range, zero") << -100.0 << -10.0 << 8 << 3 << "0" << ok;
    }
    void doubleValidator()
    {
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(int, digits);
        QFETCH(int, decimals);
        QFETCH(QString, input);
        QFETCH(int, state);
        DoubleValidator validator(bottom, top, decimals);
        validator.setTotalDigits(digits);
        int pos = input.size();
        QCOMPARE(int(validator.validate(input, pos)), state);
    }

    void intValidator_data()
    {
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("top");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        const int ok = QValidator::Acceptable, bad = QValidator::Invalid;
        QTest::newRow("empty") << 10 << 99 << "" << ok;
        QTest::newRow("in range") << 10 << 99 << "42" << ok;
        QTest::newRow("below but could grow") << 10 << 99 << "5" << ok;
        QTest::newRow("zero") << 10 << 99 << "0" << ok;
        QTest::newRow("leading zero") << 10 << 99 << "05" << bad;
        QTest::newRow("double zero") << -50 << 50 << "00" << bad;
        QTest::newRow("minus double zero") << -50 << 50 << "-00" << bad;
        QTest::newRow("minus zero") << -50 << 50 << "-0" << ok;
        QTest::newRow("lone minus") << -50 << 50 << "-" << bad;
        QTest::newRow("plus sign") << -50 << 50 << "+5" << bad;
        QTest::newRow("too many digits") << 10 << 99 << "100" << bad;
        QTest::newRow("negative in range") << -50 << 50 << "-42" << ok;
        QTest::newRow("letters") << 0 << 99 << "4x" << bad;
    }
    void intValidator()
    {
        QFETCH(int, bottom);
        QFETCH(int, top);
        QFETCH(QString, input);
        QFETCH(int, state);
        IntValidator validator(bottom, top);
        int pos = input.size();
        QCOMPARE(int(validator.validate(input, pos)), state);
    }

    // Keystrokes into a configured field, then Return: what the field shows
    // while typing (refused keys are dropped) and after the end-of-edit check.
    // Keys that begin with '=' are pasted in one piece instead.
    void typingAndEndOfEdit_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        const double B = -99999.998, T = 99999.999;
        QTest::newRow("decimal in range") << 2 << B << T << 8 << 3 << "5.000"
                                          << "12.3"
                                          << "12.3"
                                          << "12.300";
        QTest::newRow("fourth decimal refused") << 2 << B << T << 8 << 3 << "5.000"
                                                << "12.3456"
                                                << "12.345"
                                                << "12.345";
        QTest::newRow("sixth digit refused") << 2 << B << T << 8 << 3 << "5.000"
                                             << "100000"
                                             << "10000"
                                             << "10000.000";
        QTest::newRow("below bottom refused") << 2 << B << T << 8 << 3 << "5.000"
                                              << "-99999.999"
                                              << "-99999.99"
                                              << "-99999.990";
        QTest::newRow("leading point refused") << 2 << B << T << 8 << 3 << "7.000"
                                               << ".5"
                                               << "5"
                                               << "5.000";
        QTest::newRow("leading zeros refused") << 2 << B << T << 8 << 3 << "5.000"
                                               << "00.5"
                                               << "0.5"
                                               << "0.500";
        QTest::newRow("trailing point") << 2 << B << T << 8 << 3 << "5.000"
                                        << "12."
                                        << "12."
                                        << "12.000";
        QTest::newRow("exponent pasted") << 2 << B << T << 8 << 3 << "5.000"
                                         << "=1.5e3"
                                         << "1.5e3"
                                         << "1500.000";
        QTest::newRow("exponent typed") << 2 << B << T << 8 << 3 << "5.000"
                                        << "1.5e3"
                                        << "1.53"
                                        << "1.530";
        QTest::newRow("top itself") << 2 << 10.0 << 100.0 << 8 << 3 << "50.000"
                                    << "100"
                                    << "100"
                                    << "100.000";
        QTest::newRow("bottom itself") << 2 << B << T << 8 << 3 << "5.000"
                                       << "-99999.998"
                                       << "-99999.998"
                                       << "-99999.998";
        QTest::newRow("integer bottom itself") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                               << "10"
                                               << "10"
                                               << "10";
        QTest::newRow("cleared falls back") << 2 << B << T << 8 << 3 << "5.000"
                                            << ""
                                            << ""
                                            << "5.000";
        QTest::newRow("no negatives") << 2 << 0.0 << 100.0 << 8 << 3 << "1.000"
                                      << "-5"
                                      << "5"
                                      << "5.000";
        QTest::newRow("below range falls back") << 2 << 10.0 << 100.0 << 8 << 3 << "50.000"
                                                << "5"
                                                << "5"
                                                << "50.000";
        QTest::newRow("above range refused") << 2 << 10.0 << 100.0 << 8 << 3 << "50.000"
                                             << "101"
                                             << "10"
                                             << "10.000";
        QTest::newRow("scientific display") << 2 << 0.0 << 1e9 << 15 << 3 << "1"
                                            << "123456"
                                            << "123456"
                                            << "1.2346e+05";
        QTest::newRow("integer in range") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                          << "77"
                                          << "77"
                                          << "77";
        QTest::newRow("integer leading zero") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                              << "05"
                                              << "0"
                                              << "50";
        QTest::newRow("integer below falls back") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                                  << "5"
                                                  << "5"
                                                  << "50";
        QTest::newRow("integer lone minus") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                            << "-"
                                            << ""
                                            << "50";
        QTest::newRow("integer third digit refused") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                                     << "100"
                                                     << "10"
                                                     << "10";
        QTest::newRow("integer minus zero") << 1 << -50.0 << 50.0 << 0 << 0 << "7"
                                            << "=-0"
                                            << "-0"
                                            << "0";
        QTest::newRow("integer pasted leading zero") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                                     << "=05"
                                                     << ""
                                                     << "50";
    }
    void typingAndEndOfEdit()
    {
        QFETCH(int, kind);
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(int, digits);
        QFETCH(int, decimals);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, typed);
        QFETCH(QString, after);

        MyLineEdit edit;
        configure(edit, kind, bottom, top, digits, decimals);
        edit.setText(before);
        focusIn(edit);
        edit.clear();
        if (keys.startsWith('='))
            edit.insert(keys.mid(1));
        else
            QTest::keyClicks(&edit, keys);
        QCOMPARE(edit.text(), typed);
        QSignalSpy finished(&edit, &MyLineEdit::editingFinished);
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(edit.text(), after);
        QVERIFY(finished.count() >= 1);

        // The rewritten text is the new reference: editing ends again
        // without a change.
        finished.clear();
        edit.slotEditTextFinished();
        QCOMPARE(edit.text(), after);
        QCOMPARE(finished.count(), 0);
    }

    void emptyRangeRemovesTheCheck()
    {
        MyLineEdit edit;
        edit.setValidatorType(MyLineEdit::IntType);
        edit.setRange(5, 5);
        QCOMPARE(edit.validatorType(), int(MyLineEdit::NoValidator));
        QVERIFY(!edit.ownValidator());
        QVERIFY(!edit.validator());
        focusIn(edit);
        QTest::keyClicks(&edit, "abc");
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(edit.text(), QStringLiteral("abc"));
        // A new kind may be chosen afterwards.
        edit.setValidatorType(MyLineEdit::DoubleType);
        QCOMPARE(edit.validatorType(), int(MyLineEdit::DoubleType));
    }

    void secondKindIsRefused()
    {
        MyLineEdit edit;
        edit.setValidatorType(MyLineEdit::IntType);
        const QValidator* first = edit.ownValidator();
        QTest::ignoreMessage(QtDebugMsg, "m_validator is not null!");
        edit.setValidatorType(MyLineEdit::DoubleType);
        QCOMPARE(edit.validatorType(), int(MyLineEdit::IntType));
        QCOMPARE(edit.ownValidator(), first);
        QTest::ignoreMessage(QtDebugMsg, "m_validator is not null!");
        edit.setRegExp("[a-z]+");
        QCOMPARE(edit.validatorType(), int(MyLineEdit::IntType));
    }

    void regExpField()
    {
        MyLineEdit edit;
        edit.setRegExp("[0-9]{1,3}");
        QCOMPARE(edit.validatorType(), int(MyLineEdit::RegExpType));
        focusIn(edit);
        QTest::keyClicks(&edit, "12a34");
        QCOMPARE(edit.text(), QStringLiteral("123"));
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(edit.text(), QStringLiteral("123")); // not rewritten
        // A second pattern replaces the first.
        QTest::ignoreMessage(QtDebugMsg, "m_validator is not null!");
        edit.setRegExp("[a-z]*");
        edit.clear();
        QTest::keyClicks(&edit, "ab1");
        QCOMPARE(edit.text(), QStringLiteral("ab"));
    }

    void leavingUnchangedEmitsOnceAndRewritesNothing()
    {
        QWidget window;
        auto* edit = new MyLineEdit(&window);
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        configure(*edit, MyLineEdit::DoubleType, 0.0, 100.0, 8, 3);
        edit->setText("5.5");
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTRY_COMPARE(edit->selectedText(), QStringLiteral("5.5")); // selected on focus-in
        QSignalSpy finished(edit, &MyLineEdit::editingFinished);
        other->setFocus();
        QTRY_VERIFY(!edit->hasFocus());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(edit->text(), QStringLiteral("5.5"));
    }

    void elementNumber()
    {
        ElementLineEdit edit;
        QCOMPARE(edit.element(), 1);
        edit.setElement(3);
        QCOMPARE(edit.element(), 3);
    }
};

TESMOND_TEST_MAIN(TestMyLineEdit)
#include "tst_mylineedit.moc"
